// A fixed set of worker threads taking tasks from one queue, shared by the
// stations of a batch and by the work a station splits (the candidates of
// its low-outlier test).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morvelan {

class TaskPool {
 public:
  // `workers` threads (at least one).
  explicit TaskPool(int workers);
  // Runs the tasks still queued, then joins the threads.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }
  // A task at the back of the queue. A task must not let an exception out.
  void submit(std::function<void()> task);
  // A task ahead of every queued one: the helpers of work already started
  // run before the next station begins.
  void submit_first(std::function<void()> task);

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Runs `runner` on the calling thread and on up to `helpers` more threads
// (workers of `pool`, or threads of their own when pool is null), and
// returns when every runner started has returned. The runners share the
// work among themselves (for example by an atomic index); a helper that is
// not started by the time the caller's runner has returned is not started
// at all, so that the caller never waits for a busy pool. An exception of a
// helper's runner is thrown again here.
void run_shared(TaskPool* pool, int helpers, const std::function<void()>& runner);

}  // namespace morvelan
