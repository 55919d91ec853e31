#pragma once

#include <cstdint>

namespace dispatch {

// Processors this process may run on (its affinity mask); at least 1.
int64_t active_cpu_count();

// Physical cores among those processors (hyper-threads of one core count once), from the
// kernel's CPU topology; the active count when the topology cannot be read.
int64_t physical_cpu_count();

// Makes both counts answer `count` until the guard ends, so tests can fix the band plans.
class ScopedCpuCount {
 public:
  explicit ScopedCpuCount(int64_t count);
  ~ScopedCpuCount();
  ScopedCpuCount(const ScopedCpuCount&) = delete;
  ScopedCpuCount& operator=(const ScopedCpuCount&) = delete;

 private:
  int64_t previous_;
};

}  // namespace dispatch
