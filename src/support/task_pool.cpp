#include "support/task_pool.h"

#include <exception>
#include <memory>
#include <utility>

namespace morvelan {

TaskPool::TaskPool(int workers) {
  const int count = workers < 1 ? 1 : workers;
  threads_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::submit_first(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_front(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing, and nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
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
  if (pool != nullptr) {
    for (int i = 0; i < helpers; ++i) pool->submit_first([shared] { shared->help(); });
  } else {
    own.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) own.emplace_back([shared] { shared->help(); });
  }
  std::exception_ptr mine;
  try {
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

}  // namespace morvelan
