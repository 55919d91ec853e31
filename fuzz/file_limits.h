// What the file-level fuzz targets allow one input: a bounded decode on the fuzzing thread.
#pragma once

#include <cstdint>

#include "platform/dispatch/cpu_count.h"

// Output samples of one decode (every sample of every plane counts). Larger frames exercise
// the same code as small ones, only slower; the processor's own limits are tested elsewhere.
inline constexpr uint64_t kFuzzMaxSamples = uint64_t{1} << 20;

// Whether a frame's load buffers, up to four samples a pixel, stay within kFuzzMaxSamples.
inline bool fuzz_frame_fits(int64_t width, int64_t height) {
  // Each side is bounded first, so the product cannot overflow.
  if (width < 0 || height < 0 || uint64_t(width) > kFuzzMaxSamples ||
      uint64_t(height) > kFuzzMaxSamples) {
    return false;
  }
  return uint64_t(width) * uint64_t(height) * 4 <= kFuzzMaxSamples;
}

// Band plans for one processor from the first input on: no pool threads wake for an input, and
// each input does the same work on every machine.
inline void fuzz_on_one_thread() { static const dispatch::ScopedCpuCount one(1); }
