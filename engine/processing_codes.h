#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"
#include "settings/settings_codes.h"

// The engine's own codes: render statuses and pipeline kinds. The settings codes it switches
// on are named in settings/settings_codes.h.

// ----- statuses of the preparation and the render, passed on as their status_code
enum class ProcessingStatus : int32_t {
  kProcessingOK = 0,
  kProcessingFailed = -1,  // an allocation or a missing transform
  kProcessingCancelled = -9999,
};
using enum ProcessingStatus;
template <>
inline constexpr bool kStatusCodeFamily<ProcessingStatus> = true;

// The preparation's status for a stage (the load, the demosaic) that failed with a code of its
// own family, reported by then: that code, but kProcessingFailed where it has the number of a
// cancel (a DNG opcode failure does), which a failure must never read as.
constexpr int32_t failedStageStatus(int32_t code) {
  return code == kProcessingCancelled ? status_code(kProcessingFailed) : code;
}

// ----- render pipeline kinds, chosen by the preparation
enum class PipelineKind : int32_t {
  None = 0,            // processing disabled, or nothing prepared yet
  WholeChain = 1,      // one transform from the core's output to the output profile
  InternalRGB = 2,     // input to internal RGB, black and white, internal RGB to output
  Lab = 3,             // input to Lab, the Lab stages, Lab to output
  InternalRGBLab = 4,  // input to internal RGB or Lab, black and white, Lab stages, output
};
