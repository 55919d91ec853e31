#include "app/base/serial_executor.h"

#include <utility>

// noexcept: an exception escaping a task ends the process, as it would on any queue's thread.
void SerialExecutor::drain(std::unique_lock<std::mutex>& lock) noexcept {
  running_ = true;
  runner_ = std::this_thread::get_id();
  while (!tasks_.empty()) {
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task held goes before a waiter is told it has run
    lock.lock();
    ++done_;
    finished_.notify_all();
  }
  running_ = false;
  runner_ = {};
}

void SerialExecutor::async(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  tasks_.push_back(std::move(task));
  ++queued_;
  if (!running_) drain(lock);
}

void SerialExecutor::sync(const std::function<void()>& task) {
  std::unique_lock lock(mutex_);
  if (running_ && runner_ == std::this_thread::get_id()) {
    lock.unlock();
    task();
    return;
  }
  tasks_.push_back(task);
  const uint64_t mine = ++queued_;
  if (!running_) {
    drain(lock);
    return;
  }
  // The thread holding the turn runs the task in order; tasks finish one by one.
  finished_.wait(lock, [&] { return done_ >= mine; });
}
