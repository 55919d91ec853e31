#pragma once

#include "develop/curve_stages.h"

class QVSettings;

// The camera tone curves: a master curve and one per channel from the settings, unless the
// settings ask for the curve the image or its camera profile brings.
struct ToneCurvesStage {
  bool fromCameraProfile = false;  // the input profile is a DNG camera profile
  bool useEmbeddedToneCurve = false;
  bool hasToneCurves = false;
  bool linear = false;  // black and white that mixes raw channels: the curves without gammas
  StageCurve master, red, green, blue;

  static ToneCurvesStage from_settings(const QVSettings& settings);
  bool operator==(const ToneCurvesStage&) const = default;

  bool useDNGCameraProfileToneCurve() const { return fromCameraProfile && useEmbeddedToneCurve; }
};
