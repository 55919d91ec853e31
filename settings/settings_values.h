#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/foundation/property_list.h"

// Values read from settings files, checked before the record takes them. Every reader gives
// nullopt for a value of the wrong kind or one the record could not hold, and the record then
// keeps what it had.

// An integer (a real truncated toward zero, a boolean as 0 or 1), saturated to 32 bits.
std::optional<int32_t> plistInt32(const foundation::PlistValue& value);
// A finite number that a float can hold, rounded to the nearest float.
std::optional<float> plistFloat(const foundation::PlistValue& value);
// A finite number.
std::optional<double> plistDouble(const foundation::PlistValue& value);
// The nearest float, saturated at the float range.
float narrowToFloat(double value);

// The nine matrix values from the first 36 bytes, most significant byte first; nullopt for
// fewer bytes or a value that is not finite.
std::optional<std::array<float, 9>> colorMatrixFromBytes(const foundation::PlistData& bytes);

// A curve's points: 2 to kMaxCurvePoints points of numbers within 0 to 255, flattened as
// x0, y0, x1, y1, ..., with x strictly increasing (the curve code divides by the x steps).
inline constexpr size_t kMaxCurvePoints = 256;
std::optional<std::vector<double>> curveFromPlist(const foundation::PlistValue& value);
