/*
 * Converts between 16-bit levels, lightness and sRGB encoding, and builds the lightness mixer's
 * arithmetic on top. The two forward curves are read from tables filled on first use, while
 * decoding is computed on each call because its input is a float. A pixel passes through the
 * lightness table to a ratio, which then scales the luminance of its 16-bit samples.
 */
#include "develop/monochrome/monochrome_transfer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint16_t kLevelMax = 65535;
constexpr float kLevelScale = 65535.0f;
// Below this level lightness follows the straight segment of the CIE curve.
constexpr uint16_t kLightnessLinearLast = 580;
// Below this level sRGB encoding is linear, with this slope per 16-bit level.
constexpr uint16_t kSrgbLinearEnd = 206;
constexpr float kSrgbLinearSlope = 0.00019714657f;

float lightness_of(uint16_t level) {
  if (level == kLevelMax) return 1.0f;
  if (level == 0) return 0.0f;
  // The two branches meet near 0.08: level 580 gives about 0.0799 on the straight segment and 581
  // about 0.0801 on the cube root.
  const float l =
      level <= kLightnessLinearLast
          ? 1.16f * (static_cast<float>(level) * 0.000118822565f + 0.13793103f) - 0.16f
          : 1.16f * std::pow(static_cast<float>(level) / kLevelScale, 0.33333334f) - 0.16f;
  return std::max(l, 0.0f);
}

float srgb_encoding_of(uint16_t level) {
  if (level == kLevelMax) return 1.0f;
  if (level == 0) return 0.0f;
  if (level < kSrgbLinearEnd) return static_cast<float>(level) * kSrgbLinearSlope;
  return 1.055f * std::pow(static_cast<float>(level) / kLevelScale, 0.41666666f) - 0.055f;
}

using LevelTable = std::array<float, kLevelMax + 1>;

// Every 16-bit level's value, worked out once: the mixers read three a pixel.
template <float (*Transfer)(uint16_t)>
const LevelTable& level_table() {
  // Each transfer function gets its own table. Initialising a local static is thread-safe, so
  // bands may ask for it at the same time.
  static const LevelTable table = [] {
    LevelTable values;
    // The counter must be wider than 16 bits: a uint16_t would wrap before reaching 65536 and the
    // loop would not end.
    for (size_t level = 0; level < values.size(); ++level)
      values[level] = Transfer(static_cast<uint16_t>(level));
    return values;
  }();
  return table;
}

}  // namespace

float monochrome_lightness(uint16_t level) { return level_table<lightness_of>()[level]; }

float monochrome_srgb_encode(uint16_t level) { return level_table<srgb_encoding_of>()[level]; }

float monochrome_srgb_decode(float encoded) {
  if (encoded >= 1.0f) return kLevelScale;
  if (encoded <= 0.0f) return 0.0f;
  if (encoded > 0.04045f) return std::pow((encoded + 0.055f) / 1.055f, 2.4f) * kLevelScale;
  // The straight part ends at the same place as in the encoder: 0.04045 decodes to about level
  // 205.2, and encoding is linear up to 205.
  return encoded / kSrgbLinearSlope;
}

float monochrome_luminance(float red, float green, float blue) {
  // The weights add up to 1, so a neutral triple keeps its value. Blue counts negatively, so a
  // strongly blue triple can give a result below 0.
  return 0.361894f * red + 0.722511f * green - 0.084404f * blue;
}

float lightness_mix_ratio(uint16_t red, uint16_t green, uint16_t blue, const MonochromeMix& mix,
                          bool limit_mix) {
  const float lr = monochrome_lightness(red);
  const float lg = monochrome_lightness(green);
  const float lb = monochrome_lightness(blue);
  const float luminance = monochrome_luminance(lr, lg, lb);
  // Guards the division against zero and negative luminance; written as a negation, it catches NaN
  // too.
  if (!(luminance > 0.0f)) return 0.0f;
  float m = mix.red * lr + mix.green * lg + mix.blue * lb + mix.constant;
  if (limit_mix) m = std::clamp(m, 0.0f, 1.0f);
  return m / luminance;
}

uint16_t monochrome_truncate(float value) {
  if (value >= kLevelScale) return kLevelMax;
  if (value <= 0.0f) return 0;
  return static_cast<uint16_t>(value);
}

uint16_t monochrome_mix_pixel(uint16_t red, uint16_t green, uint16_t blue,
                              const MonochromeMix& mix) {
  // Adding 0.5 turns the truncation into rounding: 99.6 becomes 100.
  return monochrome_truncate(monochrome_luminance(red, green, blue) *
                                 lightness_mix_ratio(red, green, blue, mix, false) +
                             0.5f);
}
