/*
 * Starts a fixed number of workers that take tasks from one mutex-guarded deque and run them
 * unlocked. Each submit() wakes one worker; the destructor wakes them all and joins them.
 */
#include "platform/dispatch/thread_pool.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/cpu_count.h"

namespace dispatch {

ThreadPool::ThreadPool(int64_t workers) {
  workers_.reserve(static_cast<size_t>(std::max<int64_t>(workers, 1)));
  // A count of 0 or less still gives one worker, as submitted tasks would otherwise stay queued.
  for (int64_t i = 0; i < std::max<int64_t>(workers, 1); ++i) {
    workers_.emplace_back([this] { run(); });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Tested before the deque, so tasks still queued at shutdown are destroyed unrun and front()
      // is not called on an empty deque.
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

ThreadPool& shared_pool() {
  static ThreadPool pool(std::max<int64_t>(active_cpu_count(), 2));
  return pool;
}

void global_async(std::function<void()> task) { shared_pool().submit(std::move(task)); }

}  // namespace dispatch
