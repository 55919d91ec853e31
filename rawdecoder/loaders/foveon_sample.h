#pragma once

#include <cmath>
#include <cstdint>

// A float as a 16-bit sample, truncated: negatives and NaN give 0, values past the range 65535.
inline uint16_t foveon_sample(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(v);
}
