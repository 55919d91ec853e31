/*
 * Turns property-list values into numbers, matrices and curves the record can hold, refusing bad
 * input with nullopt instead of repairing it; integers out of range are the exception and are
 * clamped. The float and curve readers build on plistDouble, which keeps NaN and infinity out.
 */
#include "settings/settings_values.h"

#include "settings/settings_file_keys.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

std::optional<int32_t> plistInt32(const foundation::PlistValue& value) {
  const std::optional<int64_t> number = value.to_integer();
  if (!number) return std::nullopt;
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  // Clamped while still 64 bits wide, as a plain cast would wrap: 3000000000 gives 2147483647.
  return static_cast<int32_t>(*number < kLow ? kLow : (*number > kHigh ? kHigh : *number));
}

std::optional<double> plistDouble(const foundation::PlistValue& value) {
  const std::optional<double> number = value.to_real();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<float> plistFloat(const foundation::PlistValue& value) {
  const std::optional<double> number = plistDouble(value);
  // Checked before the cast, because converting a double outside the float range is undefined.
  if (!number || std::fabs(*number) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*number);
}

// Unlike plistFloat, this always answers: NaN stays NaN, and 1e39 becomes infinity.
float narrowToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::optional<std::array<float, 9>> colorMatrixFromBytes(const foundation::PlistData& bytes) {
  if (bytes.size() < kColorMatrixBytes) return std::nullopt;
  std::array<float, 9> matrix{};
  for (size_t i = 0; i < matrix.size(); ++i) {
    uint32_t bits = 0;
    // Shifting builds the word the same way on any processor: 3F 80 00 00 becomes 0x3F800000,
    // which is 1.0f.
    for (size_t b = 0; b < 4; ++b) bits = (bits << 8) | bytes[i * 4 + b];
    matrix[i] = std::bit_cast<float>(bits);
    if (!std::isfinite(matrix[i])) return std::nullopt;
  }
  return matrix;
}

std::optional<std::vector<double>> curveFromPlist(const foundation::PlistValue& value) {
  const foundation::PlistArray* array = value.as_array();
  // The size counts numbers, not points: at least 4, at most 512, and even so that each x has its
  // y.
  if (!array || array->size() < 4 || array->size() % 2 != 0 ||
      array->size() > 2 * kMaxCurvePoints) {
    return std::nullopt;
  }
  std::vector<double> points;
  points.reserve(array->size());
  for (const foundation::PlistValue& element : *array) {
    if (element.type() != foundation::PlistValue::Type::Integer &&
        element.type() != foundation::PlistValue::Type::Real) {
      return std::nullopt;
    }
    const std::optional<double> number = plistDouble(element);
    if (!number || *number < 0.0 || *number > 255.0) return std::nullopt;
    points.push_back(*number);
  }
  // Compares each x with the one before it: 0, 0, 255, 255 passes, while 0, 0, 0, 255 fails
  // because x stays at 0.
  for (size_t i = 2; i < points.size(); i += 2) {
    if (!(points[i] > points[i - 2])) return std::nullopt;
  }
  return points;
}
