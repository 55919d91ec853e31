#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"

// Failures of the resampling and plane passes besides 0 (the values the imaging library uses),
// returned as their status_code. Other stages that fail for the same reasons report these same
// codes.
enum class ResampleStatus : int32_t {
  kResampleBufferSizeMismatch = -21766,
  kResampleMemoryError = -21771,
  kResampleNullPointer = -21772,
  kResampleInvalidParameter = -21773,
  kResampleTemporaryFailed = -1,  // a whole-plane resample's temporary plane cannot be had
};
using enum ResampleStatus;
template <>
inline constexpr bool kStatusCodeFamily<ResampleStatus> = true;
