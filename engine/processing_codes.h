#pragma once

#include <cstdint>

#include "settings/settings_codes.h"

// The engine's own codes: render statuses and pipeline kinds. The settings codes it switches
// on are named in settings/settings_codes.h.

// ----- statuses of the preparation and the render
inline constexpr int32_t kProcessingOK = 0;
inline constexpr int32_t kProcessingFailed = -1;  // an allocation or a missing transform
inline constexpr int32_t kProcessingCancelled = -9999;

// ----- render pipeline kinds, chosen by the preparation
enum class PipelineKind : int32_t {
  None = 0,            // processing disabled, or nothing prepared yet
  WholeChain = 1,      // one transform from the core's output to the output profile
  InternalRGB = 2,     // input to internal RGB, black and white, internal RGB to output
  Lab = 3,             // input to Lab, the Lab stages, Lab to output
  InternalRGBLab = 4,  // input to internal RGB or Lab, black and white, Lab stages, output
};
