#pragma once

#include <vector>

class QVSettings;

// One curve of the settings: its knots (x, y pairs on 0..255) and its gamma.
struct StageCurve {
  std::vector<double> knots;
  float gamma = 1.0f;
  bool operator==(const StageCurve&) const = default;
};

// The RGB curves: a master curve and one per channel, applied in the working space. Off
// (`applies` false) when none of them changes anything.
struct RGBCurvesStage {
  bool applies = false;
  StageCurve master, red, green, blue;

  static RGBCurvesStage from_settings(const QVSettings& settings);
  bool operator==(const RGBCurvesStage&) const = default;
};

// The L*, a* and b* curves, applied in Lab.
struct LabCurvesStage {
  bool applies = false;
  StageCurve lightness, a, b;

  static LabCurvesStage from_settings(const QVSettings& settings);
  bool operator==(const LabCurvesStage&) const = default;
};

// The chroma curve, applied in Lab.
struct ChromaCurveStage {
  bool applies = false;
  StageCurve chroma;

  static ChromaCurveStage from_settings(const QVSettings& settings);
  bool operator==(const ChromaCurveStage&) const = default;
};
