#pragma once

#include <cstdint>

class QVSettings;

// The exposure controls the core kernel reads: the compensation in EV and the highlight and
// shadow controls, and whether the image is a negative to invert. Whether exposure works on
// luminance or on the channels depends on what the processor did before, so the processor
// keeps it.
struct ExposureStage {
  bool invertNegative = false;
  float set_exp_comp = 0.0f;  // EV
  int32_t highlightRecovery = 0;
  int32_t highlightCorrection = 0;
  int32_t shadowFineTune = 0;
  int32_t shadowCorrection = 0;

  static ExposureStage from_settings(const QVSettings& settings);
  bool operator==(const ExposureStage&) const = default;
};
