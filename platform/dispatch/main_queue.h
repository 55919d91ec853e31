#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dispatch {

// The queue of work for the main thread. Nothing runs it by itself: the application's event
// loop (through the wake-up hook) or a test pumps it. The thread that calls
// become_main_thread(), or else the first that pumps, is the main thread; pumping from any
// other thread afterwards throws std::logic_error.
class MainQueue {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // The process-wide main queue.
  static MainQueue& shared();

  void async(std::function<void()> task);

  // Waits until the main thread has run `task` and rethrows what it threw; on the main
  // thread it runs `task` at once. A queue destroyed with the task unrun makes it throw
  // std::future_error.
  void sync(const std::function<void()>& task);

  // Runs the tasks queued before the call, in order, and returns how many ran. A task may pump
  // the queue itself (a modal dialog's event loop does): the inner pump runs what is queued by
  // then, and the outer one goes on with whatever of its own tasks is left. An exception from a
  // task leaves pump() with the later tasks still queued.
  int64_t pump();

  // Waits up to `timeout` for a task, then pumps; returns how many ran.
  int64_t pump_for(std::chrono::milliseconds timeout);

  // Called (on the posting thread) after every post, so an event loop can schedule pump().
  void set_wakeup(std::function<void()> wakeup);

  void become_main_thread();
  bool is_main_thread() const;

 private:
  struct Task {
    uint64_t number;  // posting order
    std::function<void()> run;
  };

  void post(std::function<void()> task);

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  uint64_t posted_count_ = 0;
  std::function<void()> wakeup_;
  std::thread::id main_thread_;
};

}  // namespace dispatch
