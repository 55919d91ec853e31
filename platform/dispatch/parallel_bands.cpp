#include "platform/dispatch/parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/dispatch/thread_pool.h"

namespace dispatch {
namespace {

// Shared by the caller and its pool tickets. A ticket that runs after the call has
// returned finds no band left to claim and never touches `band`.
struct BandGroup {
  BandGroup(int64_t count, const std::function<void(int64_t)>& run_band)
      : pooled(count - 1), band(run_band) {}

  const int64_t pooled;  // bands 0 .. pooled - 1; band `pooled` belongs to the caller
  const std::function<void(int64_t)>& band;
  std::atomic<int64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable all_done;
  int64_t done = 0;
  std::exception_ptr first_error;

  void run(int64_t index) {
    if (failed.load(std::memory_order_acquire)) return;
    try {
      band(index);
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!first_error) first_error = std::current_exception();
      failed.store(true, std::memory_order_release);
    }
  }

  // Claims and runs pooled bands until none is left.
  void drain() {
    for (int64_t index = next.fetch_add(1); index < pooled; index = next.fetch_add(1)) {
      run(index);
      std::lock_guard lock(mutex);
      if (++done == pooled) all_done.notify_all();
    }
  }
};

}  // namespace

void parallel_bands(int64_t count, const std::function<void(int64_t band)>& band) {
  if (count <= 0) return;
  if (count == 1) {
    band(0);
    return;
  }
  auto group = std::make_shared<BandGroup>(count, band);
  ThreadPool& pool = shared_pool();
  const int64_t tickets = std::min(group->pooled, pool.worker_count());
  for (int64_t i = 0; i < tickets; ++i) pool.submit([group] { group->drain(); });

  group->run(group->pooled);
  group->drain();
  std::unique_lock lock(group->mutex);
  group->all_done.wait(lock, [&] { return group->done == group->pooled; });
  if (group->first_error) std::rethrow_exception(group->first_error);
}

}  // namespace dispatch
