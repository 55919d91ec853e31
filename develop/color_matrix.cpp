#include "develop/color_matrix.h"

#include <cstddef>

#include "platform/imaging/matrix3.h"
#include "settings/qv_settings.h"

ColorMatrixStage ColorMatrixStage::from_settings(const QVSettings& s, bool foveon) {
  ColorMatrixStage row;
  row.customFlarePercent =
      s.colorMatrixFlare() < 0 ? -1.0f : static_cast<float>(s.colorMatrixFlare()) * 0.001f;
  row.customBlackLevel =
      s.colorMatrixBlackLevel() < 0.0f ? -1.0f : s.colorMatrixBlackLevel() / 100.0f;
  if (row.customBlackLevel >= 0.0f) row.customFlarePercent = -1.0f;
  row.customWhiteLevel =
      s.colorMatrixWhiteLevel() < 0.0f ? -1.0f : s.colorMatrixWhiteLevel() / 100.0f;
  row.override_camera_baseline_exp_comp = s.colorMatrixBaselineExposure();

  Matrix3& m = row.matrix;
  m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (!foveon) {
    float settingsMatrix[3][3];
    s.getColorMatrix(settingsMatrix, nullptr);
    for (size_t i = 0; i < 9; ++i) m[i] = settingsMatrix[i / 3][i % 3];
  }
  const float factor = 1.0f + 0.05f * static_cast<float>(s.colorMatrixSaturation());
  if (factor != 1.0f) mat3_apply_saturation(m.data(), factor, 0.2126f, 0.7152f, 0.0722f);
  if (s.colorMatrixHue() != 0)
    mat3_apply_hue_rotation(m.data(), static_cast<float>(s.colorMatrixHue()));
  return row;
}
