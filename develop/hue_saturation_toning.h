#pragma once

#include <cstdint>

class QVSettings;

// Hue, saturation, the shadow/midtone/highlight tints and toning: what the Lab adjustment
// profile takes besides the tone. Only the chosen toning type's values are kept; warm and cool
// toning mixes into the tints.
struct HueSaturationToningStage {
  int32_t hue = 0;  // degrees
  int32_t saturationType = 0;
  int32_t saturation = 0;
  float tintShadows = 0.0f;  // the settings' tints / 4
  float tintMidtones = 0.0f;
  float tintHighlights = 0.0f;
  int32_t toningType = 0;          // a ToningType code
  int32_t toningHue1 = 0;          // degrees; monotone and split toning
  int32_t toningHue2 = 0;          // split toning
  float toningSaturation1 = 0.0f;  // 0 to 1
  float toningSaturation2 = 0.0f;
  float splitBalance1 = 0.0f;
  float splitBalance2 = 0.0f;
  float splitBalanceFactor = 0.0f;

  static HueSaturationToningStage from_settings(const QVSettings& settings);
  bool operator==(const HueSaturationToningStage&) const = default;

  bool tones() const { return toningSaturation1 != 0.0f || toningSaturation2 != 0.0f; }
  bool tints() const {
    return tintShadows != 0.0f || tintMidtones != 0.0f || tintHighlights != 0.0f;
  }
};
