#include "develop/lens_correction.h"

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

LensCorrectionStage LensCorrectionStage::from_settings(const QVSettings& s,
                                                       const CameraLensSwitches* camera) {
  LensCorrectionStage row;
  const int32_t type = s.lensProfileType();
  row.lensProfileEnabled =
      s.lensProfileEnabled() && (type == kLensProfileFromCamera || type == kLensProfileFromFile);
  if (row.lensProfileEnabled) {
    row.lensProfileType = type;
    const bool fromCamera = s.lensProfileUseCameraSettings() && camera != nullptr;
    row.lensProfileApplyTCA = fromCamera ? camera->tca : s.lensProfileApplyTCA();
    row.lensProfileApplyDistortion =
        fromCamera ? camera->distortion : s.lensProfileApplyDistortion();
    row.lensProfileApplyVignetting =
        fromCamera ? camera->vignetting : s.lensProfileApplyVignetting();
  }
  if (s.tcaEnabled()) {
    row.tcaEnabled = true;
    row.tcaAutoEnabled = s.tcaAutoEnabled();
    row.tcaRed = s.tcaRed();
    row.tcaBlue = s.tcaBlue();
  }
  if (s.distortionEnabled()) {
    row.distortionEnabled = true;
    row.distortionAmount = s.distortionAmount();
  }
  if (s.vignettingEnabled()) {
    row.vignettingEnabled = true;
    row.vignettingAmount = s.vignettingAmount();
    row.vignettingMidpoint = s.vignettingMidpoint();
    row.vignettingRadius = s.vignettingRadius();
    row.vignettingXOffset = s.vignettingXOffset();
    row.vignettingYOffset = s.vignettingYOffset();
  }
  return row;
}
