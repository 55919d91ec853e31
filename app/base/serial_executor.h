#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial queue without a thread of its own: tasks run one at a time, in the order they were
// given, on whichever calling thread finds the queue idle; that thread runs what others queue
// meanwhile before it returns. A document keeps two of these, so thousands of open images
// cost no threads, and a caller never waits for a pool worker that may itself be waiting.
class SerialExecutor {
 public:
  SerialExecutor() = default;
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues `task`; runs it (and what follows it) at once when the queue is idle.
  void async(std::function<void()> task);
  // Runs `task` after what is queued and returns when it has run. Called from inside one of
  // this queue's tasks it runs `task` at once.
  void sync(const std::function<void()>& task);

 private:
  // Runs queued tasks until none is left; the caller holds the running turn.
  void drain(std::unique_lock<std::mutex>& lock) noexcept;

  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  std::thread::id runner_;
  uint64_t queued_ = 0;  // tasks given so far
  uint64_t done_ = 0;    // tasks run so far
};
