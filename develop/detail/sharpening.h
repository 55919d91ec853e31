#pragma once

#include <cstdint>

class QVSettings;

// The sharpening method (`sharpenType`) with each method's parameters, clarity and the edge
// mask. Radii end in S: they are the settings' values, which a reduced preview scales down.
struct SharpeningStage {
  int32_t sharpenType = 0;  // a SharpenType code
  int32_t hybridBlurS = 0;
  int32_t hybridSharpenS = 0;
  float usmRadiusS = 0.0f;
  float usmAmount = 0.0f;     // the setting / 100
  float usmThreshold = 0.0f;  // the setting x 64, in 16-bit levels
  float dogRadius1S = 0.0f;
  float dogRadius2S = 0.0f;
  float dogAmount = 0.0f;  // the setting / 100
  float rldeconRadiusS = 0.0f;
  int32_t rldeconIterations = 0;
  int32_t highPassType = 0;
  float highPassRadiusS = 0.0f;
  float highPassAmount = 0.0f;  // the setting / 100
  int32_t revealType = 0;
  float revealRadiusS = 0.0f;
  float revealEdgeDetail = 0.0f;   // the setting / 100
  float revealMicroDetail = 0.0f;  // the setting / 25
  int32_t clarityType = 0;
  float clarityAmount = 0.0f;  // the setting / 100
  int32_t edgeMaskType = 0;
  float edgeMaskAmount = 0.0f;  // the setting / 100

  // Only the chosen method's parameters come from the settings; the other methods keep those
  // of `previous`. An unknown method is none.
  static SharpeningStage from_settings(const QVSettings& settings, const SharpeningStage& previous);
  bool operator==(const SharpeningStage&) const = default;
};
