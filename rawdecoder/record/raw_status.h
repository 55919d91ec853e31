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

// The load entry's and the frame loaders' code for a data_offset outside the file.
enum class SeekStatus : int32_t {
  kStatusSeekFailed = -1,
};
using enum SeekStatus;
template <>
inline constexpr bool kStatusCodeFamily<SeekStatus> = true;
