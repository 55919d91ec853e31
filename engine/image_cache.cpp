#include "engine/image_cache.h"

#include "platform/foundation/machine_memory.h"

uint64_t previewCacheCostLimit() {
  constexpr uint64_t kFallback = uint64_t{1} << 30;
  const uint64_t memory = foundation::physical_memory();
  return memory != 0 ? memory / 4 : kFallback;
}
