#include "platform/imaging/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

void advise_huge_pages(void* block, uint64_t bytes) {
  const auto start = reinterpret_cast<uintptr_t>(block);
  if (block == nullptr || bytes > std::numeric_limits<uintptr_t>::max() - start) return;
  const uintptr_t first = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const uintptr_t end = (start + bytes) / kHugePageBytes * kHugePageBytes;
  // Only a hint: without huge pages the block works as it is.
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* allocate_pixel_memory(uint64_t bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() - kHugePageBytes) return nullptr;
  if (bytes < kHugePageBytes) return std::malloc(static_cast<size_t>(bytes));
  const uint64_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = std::aligned_alloc(static_cast<size_t>(kHugePageBytes), static_cast<size_t>(rounded));
  advise_huge_pages(block, rounded);
  return block;
}
