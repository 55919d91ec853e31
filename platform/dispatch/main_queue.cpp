/*
 * Carries closures from any thread to the one thread that pumps them. Posting numbers a task under
 * the mutex, wakes a waiting pump_for() and then calls the wake-up hook; pump() takes tasks off
 * the front up to the count it read when it began.
 */
#include "platform/dispatch/main_queue.h"

#include <stdexcept>
#include <utility>

#include "platform/dispatch/post_and_wait.h"

namespace dispatch {

MainQueue& MainQueue::shared() {
  static MainQueue queue;
  return queue;
}

void MainQueue::post(std::function<void()> task) {
  // The hook is copied under the lock but called after its release, because it may post again and
  // the mutex is not recursive.
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({posted_count_++, std::move(task)});
    wakeup = wakeup_;
  }
  posted_.notify_all();
  if (wakeup) wakeup();
}

void MainQueue::async(std::function<void()> task) { post(std::move(task)); }

void MainQueue::sync(const std::function<void()>& task) {
  if (is_main_thread()) {
    task();
    return;
  }
  post_and_wait([this](std::function<void()> job) { post(std::move(job)); }, task);
}

void MainQueue::become_main_thread() {
  std::lock_guard lock(mutex_);
  // A default-constructed id stands for no thread, so the first caller claims the role.
  if (main_thread_ == std::thread::id()) main_thread_ = std::this_thread::get_id();
  if (main_thread_ != std::this_thread::get_id()) {
    throw std::logic_error("the main queue is pumped from a second thread");
  }
}

int64_t MainQueue::pump() {
  become_main_thread();
  uint64_t end = 0;
  {
    std::lock_guard lock(mutex_);
    // After five posts `end` is 5: tasks 0 to 4 may run, and one posted meanwhile gets number 5
    // and waits.
    end = posted_count_;
  }
  // Tasks posted while pumping wait for the next pump, so a task that re-posts itself cannot
  // keep this call running for ever; a nested pump may have taken some of ours already.
  int64_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || tasks_.front().number >= end) break;
      // Removed before it runs, so a task that throws is not run again, and run unlocked, so it
      // can post or pump.
      task = std::move(tasks_.front().run);
      tasks_.pop_front();
    }
    ++ran;
    task();
  }
  return ran;
}

int64_t MainQueue::pump_for(std::chrono::milliseconds timeout) {
  become_main_thread();
  {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
  }
  return pump();
}

void MainQueue::set_wakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

bool MainQueue::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return main_thread_ == std::this_thread::get_id();
}

}  // namespace dispatch
