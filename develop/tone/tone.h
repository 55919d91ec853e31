#pragma once

#include <cstdint>

class QVSettings;

// Brightness, shadows, highlights, contrast and fill light. Tone types up to 2 go to the Lab
// adjustment profile, from 3 to the core kernel; positive shadows and highlights move the
// brightness to the kernel, while the highlight and shadow recovery pass reads them as set.
struct ToneStage {
  int32_t brightnessType = 0;
  float brightnessShadows = 0.0f;  // the settings' values / 4
  float brightnessMidtones = 0.0f;
  float brightnessHighlights = 0.0f;
  float shadows = 0.0f;  // -100 to 100
  float highlights = 0.0f;
  int32_t contrastType = 0;
  float contrast = 0.0f;
  float fillLight = 0.0f;

  static ToneStage from_settings(const QVSettings& settings);
  bool operator==(const ToneStage&) const = default;
};
