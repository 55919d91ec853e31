/*
 * Checks a queue whose tasks may be posted from other threads but run on the one thread that pumps
 * it. async leaves a task for a later pump, while sync waits for its task, or runs it at once when
 * called on the main thread. A thread becomes the main one by calling become_main_thread or by its
 * first pump. The tests also cover pumping from inside a task, exceptions and destroying a queue
 * with a waiter.
 */
#include "platform/dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

TEST(MainQueue, TasksWaitForThePumpAndRunInOrderOnIt) {
  MainQueue queue;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      queue.async([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  // With the poster joined, all three posts are done, so an empty order shows that posting alone
  // runs nothing.
  poster.join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(queue.pump(), 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(queue.is_main_thread());
}

TEST(MainQueue, TasksPostedWhilePumpingWaitForTheNextPump) {
  MainQueue queue;
  int runs = 0;
  // The task posts itself again through a reference to this variable, which must therefore outlive
  // the pumps. A pump that also took new tasks would never return.
  std::function<void()> again = [&] {
    ++runs;
    queue.async(again);
  };
  queue.async(again);
  EXPECT_EQ(queue.pump(), 1);
  EXPECT_EQ(queue.pump(), 1);
  EXPECT_EQ(runs, 2);
}

// A task that shows a modal dialog pumps the queue from inside its own run. The dialog's pump
// runs the tasks behind it; the outer pump then has none of its own left, and a task posted
// meanwhile waits for the next pump.
TEST(MainQueue, ATaskMayPumpTheQueueItself) {
  for (int queued : {1, 2, 5}) {
    MainQueue queue;
    std::vector<int> order;
    int64_t inner_ran = -1;
    queue.async([&] {
      order.push_back(0);
      inner_ran = queue.pump();
      queue.async([&] { order.push_back(-1); });
    });
    for (int i = 1; i < queued; ++i) queue.async([&, i] { order.push_back(i); });
    // Each pump counts what it ran itself. With 5 queued, the inner pump runs 4 and the outer one
    // counts just the task that called it.
    EXPECT_EQ(queue.pump(), 1) << queued;
    EXPECT_EQ(inner_ran, queued - 1);
    std::vector<int> expected;
    for (int i = 0; i < queued; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queue.pump(), 1);
    EXPECT_EQ(order.back(), -1);
  }
}

TEST(MainQueue, SyncFromAWorkerWaitsForThePumpAndRethrows) {
  MainQueue queue;
  queue.become_main_thread();
  std::atomic<int> value{0};
  auto worker = std::async(std::launch::async, [&] {
    queue.sync([&] { value = 42; });
    queue.sync([] { throw std::domain_error("on main"); });
  });
  // The worker is blocked in sync until this thread pumps, so waiting on the future without
  // pumping would deadlock.
  while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    queue.pump_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(value.load(), 42);
  // The exception travels from the task through sync into the worker, and from there through its
  // future.
  EXPECT_THROW(worker.get(), std::domain_error);
}

TEST(MainQueue, SyncOnTheMainThreadRunsAtOnce) {
  MainQueue queue;
  queue.become_main_thread();
  bool ran = false;
  // Nothing pumps here, so a sync that queued its task would hang.
  queue.sync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(MainQueue, WakeUpHookHearsEveryPost) {
  MainQueue queue;
  std::atomic<int> wakeups{0};
  queue.set_wakeup([&] { wakeups++; });
  queue.async([] {});
  queue.async([] {});
  EXPECT_EQ(wakeups.load(), 2);
}

TEST(MainQueue, OnlyOneThreadMayPump) {
  MainQueue queue;
  // Pumping, even with nothing queued, ties the queue to this thread.
  queue.pump();
  auto other = std::async(std::launch::async, [&] { return queue.pump(); });
  EXPECT_THROW(other.get(), std::logic_error);
}

TEST(MainQueue, ATaskThrowingLeavesTheRestQueued) {
  MainQueue queue;
  bool second = false;
  queue.async([] { throw std::runtime_error("first"); });
  queue.async([&] { second = true; });
  EXPECT_THROW(queue.pump(), std::runtime_error);
  EXPECT_FALSE(second);
  // The throwing task has left the queue, so the next pump runs just the second one.
  EXPECT_EQ(queue.pump(), 1);
  EXPECT_TRUE(second);
}

TEST(MainQueue, WaitersOfAQueueDestroyedUnpumpedAreReleased) {
  auto queue = std::make_unique<MainQueue>();
  queue->become_main_thread();
  std::promise<void> posted;
  std::future<void> is_posted = posted.get_future();
  queue->set_wakeup([&] { posted.set_value(); });
  auto worker = std::async(std::launch::async, [&] { queue->sync([] {}); });
  // Holds back the reset until the hook has reported the post, so that the queue is destroyed with
  // a task waiting.
  is_posted.wait();
  queue.reset();
  EXPECT_THROW(worker.get(), std::future_error);
}

}  // namespace
}  // namespace dispatch
