#include "engine/image_cache.h"

#include <unistd.h>

uint64_t previewCacheCostLimit() {
  constexpr uint64_t kFallback = uint64_t{1} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kFallback;
  const auto bytes = static_cast<uint64_t>(pages);
  const auto size = static_cast<uint64_t>(pageSize);
  // Guard the product: a quarter of memory is never more than the address space holds.
  if (bytes > UINT64_MAX / size) return kFallback;
  return bytes * size / 4;
}
