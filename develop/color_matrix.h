#pragma once

#include <array>

class QVSettings;

// 3 x 3 floats, row-major; the processor's matrices act on a pixel as a row vector.
using Matrix3 = std::array<float, 9>;

// The settings' colour matrix, turned by their saturation and hue, and the levels they
// override. The processor resolves the levels against the image.
struct ColorMatrixStage {
  float customFlarePercent = 0.0f;  // a fraction of the white level; -1 keeps the image's black
  float customBlackLevel = -1.0f;   // a fraction of the bit depth's white; -1 none
  float customWhiteLevel = -1.0f;   // the same; -1 none
  float override_camera_baseline_exp_comp = 0.0f;  // EV; below -1 the camera's own applies
  Matrix3 matrix{};

  // A Foveon image starts from the identity instead of the settings' matrix.
  static ColorMatrixStage from_settings(const QVSettings& settings, bool foveon);
  bool operator==(const ColorMatrixStage&) const = default;
};
