#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace foundation {

// What holds back the memory this process can have.
enum class MemoryBound : uint8_t {
  kPhysical,      // the computer's physical memory
  kControlGroup,  // the memory limit of the process's control group (a container, a service)
  kAddressSpace,  // the process's address-space limit, less the address space it holds already
};

struct MemoryCeiling {
  uint64_t bytes = 0;  // 0: nothing could be read
  MemoryBound bound = MemoryBound::kPhysical;
};

// The computer's physical memory in bytes; 0 when it cannot be read.
uint64_t physical_memory();

// The least memory limit of this process's control group and the groups above it (memory.max,
// or memory.limit_in_bytes of the older hierarchy), with /proc and /sys read under `root`;
// none when no group sets one.
std::optional<uint64_t> control_group_memory_limit(const std::filesystem::path& root = "/");

// The most memory one task of this process can hope for: the least of the physical memory, the
// control group's limit and the address space the process's limit leaves.
MemoryCeiling memory_ceiling();

// Makes memory_ceiling answer `ceiling` until the guard ends, so tests can try images on a
// machine of any size.
class ScopedMemoryCeiling {
 public:
  explicit ScopedMemoryCeiling(MemoryCeiling ceiling);
  ~ScopedMemoryCeiling();
  ScopedMemoryCeiling(const ScopedMemoryCeiling&) = delete;
  ScopedMemoryCeiling& operator=(const ScopedMemoryCeiling&) = delete;

 private:
  std::optional<MemoryCeiling> previous_;
};

}  // namespace foundation
