/*
 * Counts the processors open to this process, either as logical CPUs from the affinity mask or as
 * distinct cores from sysfs. Both public counts first consult one atomic override, which
 * ScopedCpuCount sets and restores. The active count is read afresh on each call, the physical one
 * only once.
 */
#include "platform/dispatch/cpu_count.h"

#include <sched.h>

#include <cerrno>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dispatch {
namespace {

// 0 means no override.
std::atomic<int64_t> g_override{0};

// The CPUs in this process's affinity mask; empty when the mask cannot be read.
std::vector<int> allowed_cpus() {
  // Tries masks of 1024, 4096 and so on up to 1048576 CPUs, growing only when the kernel answers
  // EINVAL.
  for (int capacity = 1024; capacity <= (1 << 20); capacity *= 4) {
    cpu_set_t* set = CPU_ALLOC(capacity);
    if (!set) return {};
    const size_t bytes = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      std::vector<int> cpus;
      for (int cpu = 0; cpu < capacity; ++cpu) {
        if (CPU_ISSET_S(cpu, bytes, set)) cpus.push_back(cpu);
      }
      CPU_FREE(set);
      return cpus;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return {};  // EINVAL: the kernel's mask is larger than ours
  }
  return {};
}

bool read_topology_value(int cpu, const char* name, long& value) {
  std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + name);
  return static_cast<bool>(in >> value);
}

int64_t fallback_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int64_t>(n) : 1;
}

int64_t count_active() {
  const auto cpus = allowed_cpus();
  return cpus.empty() ? fallback_count() : static_cast<int64_t>(cpus.size());
}

int64_t count_physical() {
  const auto cpus = allowed_cpus();
  if (cpus.empty()) return fallback_count();
  std::set<std::pair<long, long>> cores;
  for (int cpu : cpus) {
    long package = 0;
    long core = 0;
    if (!read_topology_value(cpu, "physical_package_id", package) ||
        !read_topology_value(cpu, "core_id", core)) {
      // One unreadable value drops the core count altogether, as a partial set would come out too
      // small.
      return static_cast<int64_t>(cpus.size());
    }
    // Core numbers may repeat between packages, so the pair is the key: (0, 0) and (1, 0) are two
    // cores, while two hyper-threads both giving (0, 0) are one.
    cores.emplace(package, core);
  }
  return cores.empty() ? 1 : static_cast<int64_t>(cores.size());
}

}  // namespace

int64_t active_cpu_count() {
  const int64_t forced = g_override.load(std::memory_order_relaxed);
  return forced > 0 ? forced : count_active();
}

int64_t physical_cpu_count() {
  const int64_t forced = g_override.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  // The topology does not change while we run; read sysfs once.
  static const int64_t physical = count_physical();
  return physical;
}

// A count below 1 is stored as 1, because 0 would switch the override off. Nested guards must end
// in reverse order, as each restores the value it replaced.
ScopedCpuCount::ScopedCpuCount(int64_t count)
    : previous_(g_override.exchange(count > 0 ? count : 1)) {}

ScopedCpuCount::~ScopedCpuCount() { g_override.store(previous_); }

}  // namespace dispatch
