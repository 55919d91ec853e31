/*
 * Checks that tasks given to a pool, or to the shared pool through global_async, run on threads
 * other than the caller's. Each task reports its thread id through a promise.
 */
#include "platform/dispatch/thread_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

TEST(ThreadPool, RunsTasksOnItsWorkers) {
  // Declared outside the pool's block so that the promises outlive the workers that set them.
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

TEST(ThreadPool, GlobalQueueRunsTasksOnTheSharedPool) {
  std::promise<std::thread::id> where;
  std::future<std::thread::id> done = where.get_future();
  global_async([&] { where.set_value(std::this_thread::get_id()); });
  EXPECT_NE(done.get(), std::this_thread::get_id());
  EXPECT_GE(shared_pool().worker_count(), 2);
}

}  // namespace
}  // namespace dispatch
