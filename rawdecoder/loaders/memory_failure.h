#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/raw_status.h"

// Working memory a loader (or the finishing of a multi-shot set) cannot have, where the number
// its failure shows is one another failure of its kind shows too. The record keeps the memory
// failure's own code, so the message can say that memory ran out; the load shows the shared
// number (shown_failure_number).
enum class SharedNumberMemoryFailure : int32_t {
  // -1, the number of a data error: a lossless-JPEG row buffer, the rows of a Canon sRAW
  // stream, the finishing of a Sony pixel-shift set.
  kNoMemoryShownAsDataError = -9613,
  // -9292, the number of missing input: the planes of a colour-stripe DNG, the row of the DNG
  // white-level equalisation, the finishing of a Pentax pixel-shift set.
  kNoMemoryShownAsMissingInput = -9614,
  // -2002, the number of a LibRaw open that failed: the buffer a sliced Canon frame is put back
  // together in.
  kNoMemoryShownAsOpenFailure = -9615,
};
using enum SharedNumberMemoryFailure;
template <>
inline constexpr bool kStatusCodeFamily<SharedNumberMemoryFailure> = true;

// The number a failure stored in error_code as `code` shows: the shared number for the codes
// above, else the code itself.
constexpr int32_t shown_failure_number(int32_t code) {
  switch (code) {
    case status_code(kNoMemoryShownAsDataError):
      return status_code(kLoaderDataError);
    case status_code(kNoMemoryShownAsMissingInput):
      return status_code(kDngMissingInput);
    case status_code(kNoMemoryShownAsOpenFailure):
      return status_code(kLibRawOpenFailedA);
    default:
      return code;
  }
}

// True for a load's code that says working memory ran out, and for nothing else.
constexpr bool is_memory_failure(int32_t code) {
  switch (code) {
    case status_code(kStatusOutOfMemory):
    case status_code(kLibRawOutOfMemoryA):
    case status_code(kDngBlockBuffer):
    case status_code(kNoMemoryShownAsDataError):
    case status_code(kNoMemoryShownAsMissingInput):
    case status_code(kNoMemoryShownAsOpenFailure):
      return true;
    default:
      return false;
  }
}
