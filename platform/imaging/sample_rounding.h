#pragma once

#include <algorithm>
#include <cstdint>

// A value held to 0..ceiling (at most 65535) and rounded half to even, as std::nearbyint in
// the default rounding mode: adding 2^23 leaves a float no fraction bits, so the addition
// itself rounds. Inline and branch-free, so that loops over rows vectorise.
inline uint16_t rounded_sample(float value, float ceiling) {
  constexpr float kNoFraction = 8388608.0f;
  const float held = std::clamp(value, 0.0f, ceiling);
  return static_cast<uint16_t>((held + kNoFraction) - kNoFraction);
}
