#pragma once

#include <cstdint>

class QVSettings;

// The white balance the settings ask for: the mode and the values the custom and
// temperature modes use. The preparation turns it into channel multipliers after
// demosaicing, with the record's presets and measurements on the source.
struct WhiteBalanceStage {
  int32_t whiteBalanceType = 0;  // a WhiteBalanceMode code
  float wbRedMultiplier = 0.0f;
  float wbGreenMultiplier = 0.0f;
  float wbBlueMultiplier = 0.0f;
  bool wbPreserveLuminosity = false;
  float dngTemp = 0.0f;
  float dngTint = 0.0f;

  static WhiteBalanceStage from_settings(const QVSettings& settings);
  bool operator==(const WhiteBalanceStage&) const = default;
};
