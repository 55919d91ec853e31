#include "platform/dispatch/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

TEST(ThreadPool, RunsTasksOnItsWorkers) {
  std::vector<std::promise<std::thread::id>> where(20);
  {
    ThreadPool pool(3);
    EXPECT_EQ(pool.worker_count(), 3);
    std::vector<std::future<std::thread::id>> done;
    for (auto& p : where) done.push_back(p.get_future());
    for (auto& p : where) pool.submit([&p] { p.set_value(std::this_thread::get_id()); });
    for (auto& d : done) EXPECT_NE(d.get(), std::this_thread::get_id());
  }
}

// Workers start one another: right after the pool is made, every one of them takes a task,
// all at the same time.
TEST(ThreadPool, EveryWorkerTakesTasksRightAfterTheStart) {
  constexpr int kWorkers = 6;
  std::mutex mutex;
  std::condition_variable all_in;
  std::set<std::thread::id> workers;
  {
    ThreadPool pool(kWorkers);
    for (int k = 0; k < kWorkers; ++k) {
      pool.submit([&] {
        std::unique_lock lock(mutex);
        workers.insert(std::this_thread::get_id());
        all_in.notify_all();
        all_in.wait_for(lock, std::chrono::seconds(10),
                        [&] { return workers.size() == size_t{kWorkers}; });
      });
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(all_in.wait_for(lock, std::chrono::seconds(20),
                                [&] { return workers.size() == size_t{kWorkers}; }));
  }
  EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
}

// A pool ended while its workers are still starting one another joins them all.
TEST(ThreadPool, EndsWhileWorkersStart) {
  for (int k = 0; k < 50; ++k) ThreadPool pool(4);
}

TEST(ThreadPool, GlobalQueueRunsTasksOnTheSharedPool) {
  std::promise<std::thread::id> where;
  std::future<std::thread::id> done = where.get_future();
  global_async([&] { where.set_value(std::this_thread::get_id()); });
  EXPECT_NE(done.get(), std::this_thread::get_id());
  EXPECT_GE(shared_pool().worker_count(), 2);
}

}  // namespace
}  // namespace dispatch
