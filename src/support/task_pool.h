// Worker threads taking tasks from one queue, shared by the stations of a
// batch and by the work a station splits (the candidates of its low-outlier
// test). The threads start as tasks wait for them, up to the pool's size:
// a run that never shares work starts none.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvelan {

class TaskPool {
 public:
  // Up to `workers` threads (at least one).
  explicit TaskPool(int workers);
  // Runs the tasks still queued, then joins the threads.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // The most threads the pool starts.
  int size() const { return max_threads_; }
  // The threads started so far.
  int started() const;
  // A task at the back of the queue. A task must not let an exception out.
  // Throws std::system_error only when no thread could be started at all.
  void submit(std::function<void()> task);
  // A task ahead of every queued one: the helpers of work already started
  // run before the next station begins.
  void submit_first(std::function<void()> task);

 private:
  void enqueue(std::function<void()> task, bool first);
  // Under the lock: a task is queued that no waiting or starting thread
  // will take, and the pool may grow.
  bool needs_thread() const;
  // Under the lock: starts one thread. False when the system refused it.
  bool start_thread();
  void work();

  const int max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable started_;  // a thread being created got its place
  std::deque<std::function<void()>> queue_;
  int waiting_ = 0;   // threads blocked until a task comes
  int starting_ = 0;  // threads being created, or started but not yet looking for a task
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Runs `runner` on the calling thread and on up to `helpers` more threads
// (workers of `pool`, or threads of their own when pool is null), and
// returns when every runner started has returned. The runners share the
// work among themselves (for example by an atomic index); a helper that is
// not started by the time the caller's runner has returned is not started
// at all, so that the caller never waits for a busy pool. An exception of
// a helper's runner is thrown again here.
void run_shared(TaskPool* pool, int helpers, const std::function<void()>& runner);

// A piece of work handed to a free worker of `pool` while the caller goes
// on with other work, collected with wait(): a piece no worker has started
// by then runs on the calling thread, so that the caller never waits for a
// busy pool (nor for a queue behind its own task). An exception of the work
// is thrown again by wait(). Without a pool the work runs in wait(). One
// never waited for is not started, or waited for by the destructor.
class AsideTask {
 public:
  AsideTask(TaskPool* pool, std::function<void()> work);
  ~AsideTask();
  AsideTask(const AsideTask&) = delete;
  AsideTask& operator=(const AsideTask&) = delete;
  void wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace morvelan
