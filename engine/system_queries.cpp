/*
 * Narrows the dispatch layer's processor count to 32 bits, raising zero to 1.
 */
#include "engine/system_queries.h"

#include <algorithm>
#include <limits>

#include "platform/dispatch/cpu_count.h"

int32_t active_cpu_count() {
  return static_cast<int32_t>(
      std::clamp<int64_t>(dispatch::active_cpu_count(), 1, std::numeric_limits<int32_t>::max()));
}
