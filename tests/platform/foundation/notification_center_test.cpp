/*
 * Tests how notifications reach observers and what removal guarantees. An observer is registered
 * with a name, a sender and a callback, and post calls the matching ones in order of registration.
 * The later tests cover changes made from inside a callback and from other threads: once
 * remove_observer has returned on another thread, the callback is neither running nor called
 * again. Callbacks capture locals by reference, so they rely on that guarantee.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInOrderOfAdding) {
  NotificationCenter center;
  // The senders are told apart by address alone; the values of these two variables play no part.
  int panel = 0;
  int window = 0;
  std::vector<std::string> log;
  center.add_observer("GeneralOptionsChangedNotification", nullptr,
                      [&](const Notification& n) { log.push_back("any:" + n.name); });
  center.add_observer("GeneralOptionsChangedNotification", &panel,
                      [&](const Notification&) { log.push_back("panel"); });
  center.add_observer("", nullptr, [&](const Notification& n) { log.push_back("all:" + n.name); });

  // The post from window skips the panel observer, the post from panel reaches all three, and the
  // last post matches just the observer with the empty name, which takes any name.
  center.post("GeneralOptionsChangedNotification", &window);
  center.post("GeneralOptionsChangedNotification", &panel);
  center.post("ProfilesListModified");
  const std::vector<std::string> expected = {
      "any:GeneralOptionsChangedNotification", "all:GeneralOptionsChangedNotification",
      "any:GeneralOptionsChangedNotification", "panel",
      "all:GeneralOptionsChangedNotification", "all:ProfilesListModified"};
  EXPECT_EQ(log, expected);
}

TEST(NotificationCenter, PassesUserInfoAndStopsAfterRemoval) {
  NotificationCenter center;
  int calls = 0;
  PlistDictionary seen;
  const auto id = center.add_observer("SettingsListModified", nullptr, [&](const Notification& n) {
    ++calls;
    seen = n.user_info;
  });
  center.post("SettingsListModified", nullptr, {{"name", "Portrait"}});
  EXPECT_EQ(seen, (PlistDictionary{{"name", "Portrait"}}));
  center.remove_observer(id);
  center.remove_observer(id);  // a second removal is harmless
  center.post("SettingsListModified");
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersWhileCalled) {
  NotificationCenter center;
  int self_calls = 0;
  int other_calls = 0;
  NotificationCenter::ObserverId self = 0;
  NotificationCenter::ObserverId other = 0;
  // The callback reads self when it runs, by which time the assignment is done. Removing itself
  // must not wait for its own running call, or the post would never return.
  self = center.add_observer("N", nullptr, [&](const Notification&) {
    ++self_calls;
    center.remove_observer(self);
    center.remove_observer(other);
    center.add_observer("M", nullptr, [](const Notification&) {});
  });
  // Registered second, so it would be next in the delivery during which the first callback removes
  // it.
  other = center.add_observer("N", nullptr, [&](const Notification&) { ++other_calls; });
  center.post("N");
  center.post("N");
  EXPECT_EQ(self_calls, 1);
  EXPECT_EQ(other_calls, 0);  // removed before its turn in the same delivery
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  NotificationCenter center;
  std::promise<void> entered;
  std::atomic<bool> finished{false};
  const auto id = center.add_observer("Slow", nullptr, [&](const Notification&) {
    // A promise can be set once, so this observer must be called a single time.
    entered.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  std::thread poster([&] { center.post("Slow"); });
  // Without this wait the removal could come before the call, and finished would stay false. The
  // sleep in the callback keeps it running while remove_observer is entered.
  entered.get_future().wait();
  center.remove_observer(id);
  EXPECT_TRUE(finished.load());
  poster.join();
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsStaySafe) {
  NotificationCenter center;
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&] {
      while (!stop) center.post("Tick");
    });
  }
  for (int i = 0; i < 200; ++i) {
    // The posters may or may not hit the short time between adding and removing, so the number of
    // calls is not checked.
    auto id = center.add_observer("Tick", nullptr, [&](const Notification&) { calls++; });
    center.remove_observer(id);
  }
  stop = true;
  for (auto& p : posters) p.join();
  // Read after the join, when no poster can add to it. One more post must then leave it unchanged,
  // since every observer has been removed.
  const int after = calls.load();
  center.post("Tick");
  EXPECT_EQ(calls.load(), after);
}

}  // namespace
}  // namespace foundation
