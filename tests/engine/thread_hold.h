#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine_test {

// Holds the thread that reaches hold() until the test lets it go, so that the test makes its
// changes at that point of the other thread's work. Once let go, it holds no more.
class ThreadHold {
 public:
  void hold() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  // False after a generous timeout.
  bool waitUntilReached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

}  // namespace engine_test
