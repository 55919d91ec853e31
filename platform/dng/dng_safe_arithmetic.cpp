/*
 * Rounds doubles to uint32_t, testing the range first because an out-of-range cast is undefined
 * behaviour.
 */
#include "platform/dng/dng_safe_arithmetic.h"

#include <cmath>

uint32_t Round_uint32(double x) {
  const double rounded = std::floor(x + 0.5);
  if (!(rounded > 0.0)) return 0;  // negative values and NaN
  if (rounded >= 4294967296.0) ThrowOverflow("Overflow in Floor_uint32");
  return static_cast<uint32_t>(rounded);
}
