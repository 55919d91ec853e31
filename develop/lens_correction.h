#pragma once

#include <cstdint>

class QVSettings;

// The camera's own lens-correction switches, read from the open image.
struct CameraLensSwitches {
  bool tca = false;
  bool distortion = false;
  bool vignetting = false;
};

// Lens correction: the lens profile (the camera's correction data or a profile file) and the
// manual chromatic aberration, distortion and vignetting corrections. A correction that is off
// keeps none of its values, so changing them while it is off changes nothing. The profile data
// itself is the processor's: it depends on the image.
struct LensCorrectionStage {
  bool lensProfileEnabled = false;  // on, and of a known type
  int32_t lensProfileType = 0;      // a LensProfileSource code
  bool lensProfileApplyTCA = false;
  bool lensProfileApplyDistortion = false;
  bool lensProfileApplyVignetting = false;
  bool tcaEnabled = false;
  bool tcaAutoEnabled = false;
  int32_t tcaRed = 0;
  int32_t tcaBlue = 0;
  bool distortionEnabled = false;
  int32_t distortionAmount = 0;
  bool vignettingEnabled = false;
  int32_t vignettingAmount = 0;
  int32_t vignettingMidpoint = 0;
  int32_t vignettingRadius = 0;
  int32_t vignettingXOffset = 0;
  int32_t vignettingYOffset = 0;

  // `camera` holds the open image's switches, null without an image; the profile takes them
  // instead of the settings' when the settings ask for the camera's.
  static LensCorrectionStage from_settings(const QVSettings& settings,
                                           const CameraLensSwitches* camera);
  bool operator==(const LensCorrectionStage&) const = default;
};
