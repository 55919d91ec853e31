#pragma once

#include <cstdint>

// Lens-profile parameters interpolated for one image. The lens-correction code fills them; the
// settings record only hands out zero-filled blocks for a lens profile to fill.

// Focal lengths and sensor format factors are both given against a 35 mm frame.
inline constexpr double kFullFrameFocalLength = 35.0;

struct _LCP_VignetteParams {
  double coefficients[5];  // radial gain k0..k4 of the FixVignetteRadial model
  double center[2];        // optical centre x, y as fractions of width and height
};

struct _LCP_DistortParams {
  uint8_t planes;  // colour planes with their own coefficient rows (1 or 3)
  uint8_t model;   // 0 none, 1 perspective, 2 fisheye, 100 PTLens
  bool rawProfile;
  double sensorFormatFactor;
  double imageWidth;
  double imageLength;
  double reserved[2];
  double focalLength;  // millimetres
  double radial[3][4];
  double tangential[3][2];
  double center[2];
  double imageCenter[2];
  double focalLengthXY[2];
  double imageSensorFormatFactor;
  double imageFocalLength;
};
