/*
 * Checks that a task queue runs its work one task at a time and in order, for callers that wait
 * (sync) and callers that do not (async). The tasks write to plain variables that the queue alone
 * protects, and the tests read them after a sync or a join.
 */
#include "app/base/serial_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Each thread queues numbered tasks; whatever the interleaving, every task runs once, alone,
// and each thread's tasks run in the order it gave them.
TEST(SerialExecutorTest, TasksRunOnceAloneAndInOrderOnOneAndOnEightThreads) {
  constexpr int kTasksPerThread = 400;
  for (int threads : {1, 8}) {
    SerialExecutor queue;
    std::vector<std::pair<int, int>> ran;  // unguarded on purpose: the queue serialises
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < kTasksPerThread; ++i) {
          auto task = [&, t, i] {
            // A second task running at the same time would raise the count to 2 and set the flag.
            overlapped |= ++inside != 1;
            ran.emplace_back(t, i);
            --inside;
          };
          // Mixing both calls shows that a waiting task does not overtake the same thread's
          // earlier async ones.
          if (i % 3 == 0)
            queue.sync(task);
          else
            queue.async(task);
        }
      });
    }
    for (auto& worker : workers) worker.join();
    // Joining the workers does not prove that their async tasks have run; this empty task waits
    // for them before ran is read.
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(ran.size(), size_t(threads * kTasksPerThread));
    // Holds the number expected next from each thread; a lost, repeated or swapped task breaks the
    // count.
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;
  }
}

TEST(SerialExecutorTest, SyncWaitsForTheRunningTaskAndWhatWasQueuedBefore) {
  SerialExecutor queue;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::vector<int> order;
  std::thread runner([&] {
    queue.async([&] {
      started = true;
      released.wait();
      order.push_back(1);
    });
  });
  while (!started) std::this_thread::yield();
  queue.async([&] { order.push_back(2); });  // queued behind the blocked task, returns at once
  std::atomic<bool> synced{false};
  std::thread waiter([&] {
    queue.sync([&] { order.push_back(3); });
    synced = true;
  });
  // Gives the waiter time to reach its sync. A slow start cannot fail the check, since task 1
  // stays blocked until the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(synced);
  release.set_value();
  waiter.join();
  runner.join();
  EXPECT_TRUE(synced);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialExecutorTest, SyncFromInsideATaskRunsAtOnce) {
  SerialExecutor queue;
  std::vector<int> order;
  queue.sync([&] {
    order.push_back(1);
    // Runs in place: waiting for its turn would deadlock, because the outer task cannot end before
    // it. The async task has to wait until 3 is added.
    queue.sync([&] { order.push_back(2); });
    queue.async([&] { order.push_back(4); });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
