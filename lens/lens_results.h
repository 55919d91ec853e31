#pragma once

#include <cstdint>

// What a lens correction tells the processor: which buffer holds the image afterwards.
enum class LensResult : int32_t {
  kLensCorrected = 0,                // the destination holds the corrected image
  kLensNothingToDo = -9900,          // the source stays current; not an error
  kLensBadDistortionParams = -9901,  // unusable distortion record; the processor reports it
  kLensFailed = -9999,               // toolkit failure or cancellation; the source stays current
};
using enum LensResult;

// The number a report shows for a lens result.
inline constexpr int32_t lens_result_code(LensResult result) {
  return static_cast<int32_t>(result);
}
