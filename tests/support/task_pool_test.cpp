// The worker pool and run_shared: work split between the caller and the
// pool's workers, nested use from a worker of a busy pool, helpers that
// start after the caller has finished, and exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/task_pool.h"

using namespace morvelan;

namespace {

// Claims the indices 0..count-1 once each, as the test's candidates do.
struct Indices {
  explicit Indices(std::size_t count) : hits(count) {}
  std::atomic<std::size_t> next{0};
  std::vector<std::atomic<int>> hits;
  std::function<void()> runner(const std::function<void(std::size_t)>& each = {}) {
    return [this, each] {
      for (std::size_t j = next++; j < hits.size(); j = next++) {
        ++hits[j];
        if (each) each(j);
      }
    };
  }
  bool each_once() const {
    for (const auto& h : hits)
      if (h != 1) return false;
    return true;
  }
};

TEST(TaskPool, StartsThreadsAsTasksWaitForThemUpToItsSize) {
  TaskPool pool(3);
  // Work done by the caller alone starts no thread.
  std::atomic<int> runs{0};
  run_shared(&pool, 0, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(pool.started(), 0);
  // Four tasks that each wait until three have run at once: the pool grows
  // to its three threads (one that did not would wait out the timeout),
  // and the fourth runs after them on one of the three.
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  int most = 0;
  int finished = 0;
  for (int i = 0; i < 4; ++i)
    pool.submit([&] {
      std::unique_lock<std::mutex> lock(m);
      most = std::max(most, ++running);
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return most >= 3; });
      --running;
      ++finished;
      cv.notify_all();
    });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(40), [&] { return finished == 4; });
  }
  EXPECT_EQ(finished, 4);
  EXPECT_EQ(most, 3);
  EXPECT_EQ(pool.started(), 3);
}

TEST(TaskPool, HelpersOfAnIdlePoolShareTheWork) {
  TaskPool pool(2);
  Indices ix(2);
  // Index 0 is held until another thread has done index 1: the caller
  // alone would wait out the timeout.
  std::mutex m;
  std::condition_variable cv;
  bool second_done = false;
  bool waited_out = false;
  run_shared(&pool, 1, ix.runner([&](std::size_t j) {
    std::unique_lock<std::mutex> lock(m);
    if (j == 1) {
      second_done = true;
      cv.notify_all();
    } else {
      waited_out = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return second_done; });
    }
  }));
  EXPECT_TRUE(ix.each_once());
  EXPECT_FALSE(waited_out);
}

TEST(TaskPool, WorkersOfABusyPoolSplitTheirWorkWithoutWaitingForEachOther) {
  // Every worker runs a task that asks the same pool for helpers: none is
  // free, and each caller does its own work.
  TaskPool pool(2);
  std::deque<Indices> parts;
  for (int i = 0; i < 4; ++i) parts.emplace_back(500);
  std::atomic<int> finished{0};
  for (Indices& ix : parts)
    pool.submit([&pool, &ix, &finished] {
      run_shared(&pool, 3, ix.runner());
      ++finished;
    });
  // Without a pool: threads of their own.
  Indices own(500);
  run_shared(nullptr, 3, own.runner());
  EXPECT_TRUE(own.each_once());
  while (finished < 4) std::this_thread::yield();
  for (const Indices& ix : parts) EXPECT_TRUE(ix.each_once());
}

TEST(TaskPool, AHelperStartedAfterTheCallerFinishedDoesNothing) {
  std::atomic<int> runs{0};
  {
    TaskPool pool(1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    pool.submit([&] {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return release; });
    });
    // The only worker is blocked: the caller runs alone and returns; the
    // helper is still queued.
    run_shared(&pool, 1, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    {
      const std::lock_guard<std::mutex> lock(m);
      release = true;
    }
    cv.notify_all();
  }  // the pool runs what is queued before it ends
  EXPECT_EQ(runs, 1);
}

TEST(TaskPool, AnExceptionOfARunnerReachesTheCaller) {
  TaskPool pool(3);
  for (TaskPool* p : {&pool, static_cast<TaskPool*>(nullptr)}) {
    std::atomic<int> calls{0};
    EXPECT_THROW(run_shared(p, 2,
                            [&] {
                              if (calls++ == 0) throw std::runtime_error("runner");
                            }),
                 std::runtime_error);
  }
  // The pool still works.
  Indices ix(100);
  run_shared(&pool, 2, ix.runner());
  EXPECT_TRUE(ix.each_once());
}

}  // namespace

namespace {

TEST(AsideTask, RunsOnAFreeWorkerWhileTheCallerGoesOn) {
  TaskPool pool(1);
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  std::thread::id ran_on;
  AsideTask aside(&pool, [&] {
    const std::lock_guard<std::mutex> lock(m);
    ran_on = std::this_thread::get_id();
    started = true;
    cv.notify_all();
  });
  {
    // The caller waits here for the work: done on the worker, or the
    // timeout runs out.
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
  }
  aside.wait();
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(AsideTask, OfABusyPoolRunsOnTheCallerAndItsExceptionReachesIt) {
  std::optional<TaskPool> pool(std::in_place, 1);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  pool->submit([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return release; });
  });
  // The only worker is blocked: wait() runs the work here, and throws what
  // it threw.
  std::thread::id ran_on;
  AsideTask aside(&*pool, [&] {
    ran_on = std::this_thread::get_id();
    throw std::runtime_error("aside");
  });
  EXPECT_THROW(aside.wait(), std::runtime_error);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // Without a pool the work runs in wait(); one dropped before a worker
  // took it never runs, not even when its turn comes.
  int runs = 0;
  AsideTask alone(nullptr, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  alone.wait();
  EXPECT_EQ(runs, 1);
  { AsideTask dropped(&*pool, [&] { ++runs; }); }
  {
    const std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  pool.reset();  // runs what is queued, the dropped task's turn among it
  EXPECT_EQ(runs, 1);
}

}  // namespace
