#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"

// Codes of the record's error_code come from several families (these, the loaders', a maker's),
// each a type of its own; the record stores and the entries return their status_code.

// Results of the open and EIP entries, and codes every step may store in error_code.
enum class RawStatus : int32_t {
  kStatusSuccess = 0,
  kStatusNotIdentified = 1,
  kStatusUnusableInput = 1000,  // also: null path or record
  kStatusOutOfMemory = 1001,
  kStatusCannotOpenFile = 1002,
  kStatusDecodePoolExhausted = 1003,
  kStatusUnknownFujiRotatedWidth = 2005,
  kStatusNotEipPackage = -1,  // the EIP entry's bytes hold no zip directory
};
using enum RawStatus;
template <>
inline constexpr bool kStatusCodeFamily<RawStatus> = true;

// The code the load entry and the frame loaders store in error_code for a data_offset outside
// the file; the load entry returns it as kLoadStepFailed (load_result_code).
enum class SeekStatus : int32_t {
  kStatusSeekFailed = -9610,
};
using enum SeekStatus;
template <>
inline constexpr bool kStatusCodeFamily<SeekStatus> = true;

// The plain number a load entry returns, and its failure message shows, for a step that failed
// without a number of its own to show: a seek outside the file, an image its reader could not
// load. In error_code each such step stores its own code.
enum class LoadResult : int32_t {
  kLoadStepFailed = -1,
};
using enum LoadResult;
template <>
inline constexpr bool kStatusCodeFamily<LoadResult> = true;
