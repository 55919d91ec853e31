#pragma once

#include <cstdint>

#include "platform/dng/dng_errors.h"

// Checked arithmetic on sizes and coordinates that may come from a file: overflow throws
// dng_error_overflow with the given message.

inline int32_t SafeInt32Sub(int32_t a, int32_t b, const char* message = "Arithmetic overflow") {
  int32_t result;
  if (__builtin_sub_overflow(a, b, &result)) ThrowOverflow(message);
  return result;
}

template <class T>
T SafeMult(T a, T b, const char* message = "Arithmetic overflow") {
  T result;
  if (__builtin_mul_overflow(a, b, &result)) ThrowOverflow(message);
  return result;
}

// floor(x + 0.5) as an unsigned 32-bit value; negative values give 0.
uint32_t Round_uint32(double x);
