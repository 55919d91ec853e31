#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/dispatch/cpu_count.h"

// The lens corrections' area tasks run on tiles of at most this many pixels a side.
inline constexpr int32_t kLensTaskMaxTile = 128;

// One thread per active processor, at most 128.
inline uint32_t lens_task_threads() {
  constexpr int64_t kMaxTaskThreads = 128;
  return static_cast<uint32_t>(std::clamp<int64_t>(dispatch::active_cpu_count(), 1, kMaxTaskThreads));
}
