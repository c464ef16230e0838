#include "support/task_pool.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace morvelan {

TaskPool::TaskPool(int workers) : max_threads_(workers < 1 ? 1 : workers) {
  threads_.reserve(static_cast<std::size_t>(max_threads_));
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;  // from here on no thread is added
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int TaskPool::started() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(threads_.size());
}

bool TaskPool::needs_thread() const {
  return !closing_ && static_cast<int>(threads_.size()) < max_threads_ &&
         queue_.size() > static_cast<std::size_t>(waiting_ + starting_);
}

bool TaskPool::start_thread() {
  // Created under the lock (a few tens of microseconds, at most size()
  // times in the pool's life), so that the destructor never joins while a
  // thread is being added; the new thread waits for the lock to start.
  try {
    threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    return false;
  }
  ++starting_;
  return true;
}

void TaskPool::enqueue(std::function<void()> task, bool first) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (first) {
    queue_.push_front(std::move(task));
  } else {
    queue_.push_back(std::move(task));
  }
  if (needs_thread() && !start_thread() && threads_.empty()) {
    // No thread would ever run the task.
    if (first) {
      queue_.pop_front();
    } else {
      queue_.pop_back();
    }
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no worker thread could be started");
  }
  const bool wake = waiting_ > 0;
  lock.unlock();
  if (wake) wake_.notify_one();
}

void TaskPool::submit(std::function<void()> task) { enqueue(std::move(task), false); }

void TaskPool::submit_first(std::function<void()> task) { enqueue(std::move(task), true); }

void TaskPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  --starting_;
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds goes before the lock is taken again
      lock.lock();
      continue;
    }
    if (closing_) return;  // closing, and nothing left
    ++waiting_;
    wake_.wait(lock);
    --waiting_;
  }
}

namespace {

// What the caller and its helpers share; held by every queued helper, so
// that a helper started late finds it closed instead of a dangling caller.
struct SharedRun {
  std::mutex mutex;
  std::condition_variable idle;
  bool closed = false;
  int active = 0;
  const std::function<void()>* runner = nullptr;
  std::exception_ptr error;

  void help() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (closed) return;
      ++active;
    }
    std::exception_ptr caught;
    try {
      (*runner)();
    } catch (...) {
      caught = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (caught && !error) error = caught;
      --active;
    }
    idle.notify_all();
  }
};

}  // namespace

void run_shared(TaskPool* pool, int helpers, const std::function<void()>& runner) {
  if (helpers <= 0) {
    runner();
    return;
  }
  const auto shared = std::make_shared<SharedRun>();
  shared->runner = &runner;
  std::vector<std::thread> own;
  std::exception_ptr mine;
  try {
    if (pool != nullptr) {
      try {
        for (int i = 0; i < helpers; ++i) pool->submit_first([shared] { shared->help(); });
      } catch (const std::system_error&) {
        // No worker could be started: the caller does the work alone.
      }
    } else {
      own.reserve(static_cast<std::size_t>(helpers));
      for (int i = 0; i < helpers; ++i) own.emplace_back([shared] { shared->help(); });
    }
    runner();
  } catch (...) {
    mine = std::current_exception();
  }
  {
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->active == 0; });
  }
  for (std::thread& t : own) t.join();
  if (mine) std::rethrow_exception(mine);
  if (shared->error) std::rethrow_exception(shared->error);
}

struct AsideTask::State {
  std::mutex mutex;
  std::condition_variable finished;
  bool claimed = false;
  bool done = false;
  std::function<void()> work;
  std::exception_ptr error;

  // Whether the calling thread is the one to run the work.
  bool claim() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (claimed) return false;
    claimed = true;
    return true;
  }
  void run() {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    finished.notify_all();
  }
  void wait_done() {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return done; });
  }
};

AsideTask::AsideTask(TaskPool* pool, std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  if (pool == nullptr) return;
  try {
    pool->submit_first([state = state_] {
      if (state->claim()) state->run();
    });
  } catch (const std::system_error&) {
    // No worker could be started: wait() runs the work.
  }
}

AsideTask::~AsideTask() {
  if (state_ && !state_->claim()) state_->wait_done();
}

void AsideTask::wait() {
  if (!state_) return;
  const std::shared_ptr<State> state = std::move(state_);
  if (state->claim()) {
    state->run();
  } else {
    state->wait_done();
  }
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace morvelan
