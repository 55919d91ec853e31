#pragma once

#include <cstdint>

class QVSettings;

// Black and white: the type with the mixer weights of the types that mix channels and the hue
// and chroma of the toned grey profile. A type keeps none of the other types' values.
struct BlackAndWhiteStage {
  int32_t bwType = 0;  // a black-and-white type code (settings/black_and_white_types.h)
  int32_t bwHue = 0;
  int32_t bwChroma = 0;
  // The settings' weights / 100; with luminosity preserved, the three weights move alike so
  // that they add up to 1 with the constant.
  float bwRed = 0.0f;
  float bwGreen = 0.0f;
  float bwBlue = 0.0f;
  float bwConstant = 0.0f;

  static BlackAndWhiteStage from_settings(const QVSettings& settings);
  bool operator==(const BlackAndWhiteStage&) const = default;
};
