#include "platform/dispatch/thread_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/dispatch/cpu_count.h"

namespace dispatch {

ThreadPool::ThreadPool(int64_t workers)
    : workers_(static_cast<size_t>(std::max<int64_t>(workers, 1))) {
  start_worker(0);
}

// Each worker starts the next before it takes tasks: starting a thread costs the starter about
// half a millisecond here, which the thread that makes the pool, with work waiting, then pays
// only once. A worker that cannot be started leaves the pool with fewer.
void ThreadPool::start_worker(size_t index) {
  workers_[index] = std::thread([this, index] {
    if (index + 1 < workers_.size()) {
      try {
        start_worker(index + 1);
      } catch (const std::system_error&) {
      }
    }
    run();
  });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Each worker has started the next before it returns.
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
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
