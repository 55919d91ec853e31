#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "settings/qv_settings.h"

// The two curve file formats of 16-bit big-endian words: the curves file ("acv", also read as
// "crv"), a list of curve records of (output, input) pairs, and the transfer-function file
// ("atf"), whose first thirteen levels make one curve. Readers take the whole file and give
// either every curve of the family or nothing, so a damaged file never changes a curve.

// Curve files are a few hundred bytes; anything far larger is not one.
inline constexpr uint64_t kMaxCurveFileBytes = 1u << 20;

enum class CurveFileStatus : uint8_t {
  Ok,
  TooShort,             // under four bytes: ignored without a message
  NotCurvesFile,        // "Load Curves File Failed"
  NotTransferFunction,  // "Load Transfer Function File Failed"
};

struct CurveFileContents {
  CurveFileStatus status = CurveFileStatus::Ok;
  std::vector<SettingsCurve> curves;  // `count` valid lists on success
};

// The first `count` curves of a curves file; curves the file has no record for, or whose
// record holds no point, are the identity. A record that runs past the end of the file, holds
// one point, or holds values outside 0..255 or inputs that do not rise makes the file invalid.
CurveFileContents read_curves_file(std::span<const uint8_t> bytes, size_t count);

// `count` curves: the first from the transfer function's set levels, the rest the identity.
CurveFileContents read_transfer_function_file(std::span<const uint8_t> bytes, size_t count);

// Curves-file knots per curve: from two to nineteen.
inline constexpr size_t kMinCurveFileKnots = 2;
inline constexpr size_t kMaxCurveFileKnots = 19;

// The bytes of a curves file holding `curves` in order (version 1), each value truncated to a
// whole number; empty when a curve has fewer than 2 or more than 19 knots or is no valid list.
std::vector<uint8_t> write_curves_file(std::span<const SettingsCurve* const> curves);
