#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dispatch {

// A fixed set of worker threads taking tasks first in, first out. Tasks must not let an
// exception escape (the process ends, as for a std::thread).
class ThreadPool {
 public:
  explicit ThreadPool(int64_t workers);
  ~ThreadPool();  // finishes the running tasks, drops the queued ones, joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> task);
  int64_t worker_count() const { return static_cast<int64_t>(workers_.size()); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process-wide pool behind the parallel bands and the global queue, made on first use
// with one worker per processor (at least two).
ThreadPool& shared_pool();

// Runs `task` later on the shared pool (the global concurrent queue).
void global_async(std::function<void()> task);

}  // namespace dispatch
