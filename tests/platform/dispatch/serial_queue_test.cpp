/*
 * Checks a queue that runs its tasks one at a time in the order they were posted, away from the
 * posting thread. async returns without waiting, while sync waits, passes on exceptions and runs
 * inline when already on the queue. Destroying a queue does not drop its tasks, even when one of
 * them does the destroying.
 */
#include "platform/dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

TEST(SerialQueue, LabelsCarryTheApplicationPrefix) {
  SerialQueue queue(queue_label("HistogramQueue"));
  EXPECT_EQ(queue.label(), "com.OstravelRezaruvav.HistogramQueue");
}

TEST(SerialQueue, RunsTasksInOrderOneAtATime) {
  SerialQueue queue("test.order");
  std::vector<int> order;
  std::atomic<int> inside{0};
  bool overlapped = false;
  for (int i = 0; i < 500; ++i) {
    queue.async([&, i] {
      // A count other than 0 on entry means that another task is still between the two atomic
      // steps.
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
    });
  }
  // Tasks run in order, so this empty one returns after the 500 before it. Reading order without
  // it would race with the queue.
  queue.sync([] {});
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, TasksFromManyThreadsNeverOverlap) {
  SerialQueue queue("test.threads");
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int64_t total = 0;  // touched only on the queue
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        queue.async([&] {
          if (inside.fetch_add(1) != 0) overlapped = true;
          ++total;
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  int64_t seen = 0;
  // Reads total on the queue itself, after the 4 * 200 tasks that the joined threads posted.
  queue.sync([&] { seen = total; });
  EXPECT_EQ(seen, 800);
  EXPECT_FALSE(overlapped.load());
}

TEST(SerialQueue, SyncRethrowsAndRunsInlineOnTheQueue) {
  SerialQueue queue("test.sync");
  EXPECT_THROW(queue.sync([] { throw std::invalid_argument("bad"); }), std::invalid_argument);
  bool inner_ran = false;
  bool on_queue = false;
  queue.sync([&] {
    on_queue = queue.is_current();
    queue.sync([&] { inner_ran = true; });  // would deadlock if it waited for itself
  });
  EXPECT_TRUE(on_queue);
  EXPECT_TRUE(inner_ran);
  EXPECT_FALSE(queue.is_current());
}

TEST(SerialQueue, DestroyingTheQueueRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    SerialQueue queue("test.drain");
    for (int i = 0; i < 50; ++i) {
      queue.async([&] {
        std::this_thread::yield();
        ran++;
      });
    }
  }
  // The queue's destructor has run by now and must have waited for all 50 tasks, which use ran by
  // reference.
  EXPECT_EQ(ran.load(), 50);
}

TEST(SerialQueue, ATaskMayDestroyItsOwnQueue) {
  auto queue = std::make_unique<SerialQueue>("test.self");
  std::promise<void> go;
  // Holds the first task until all three are posted, so the queue cannot be destroyed while this
  // thread is still posting to it. A shared_future can be copied into the task.
  std::shared_future<void> started = go.get_future().share();
  std::promise<void> last_ran;
  std::future<void> done = last_ran.get_future();
  queue->async([started] { started.wait(); });
  queue->async([&] { queue.reset(); });
  queue->async([&] { last_ran.set_value(); });  // still runs after its queue is gone
  go.set_value();
  // The third task runs after the reset, so this also shows that queue is already null for the
  // check below. The time limit turns a hang into a failure.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(queue);
}

}  // namespace
}  // namespace dispatch
