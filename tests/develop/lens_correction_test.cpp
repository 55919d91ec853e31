#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "develop/lens_correction.h"
#include "settings/qv_settings.h"

namespace {

struct SwitchCase {
  std::string name;
  bool useCamera;
  bool withImage;
  bool tca, distortion;  // the apply switches expected
};

// The profile's apply switches are the settings' unless the settings ask for the camera's
// and an image is open.
TEST(LensCorrectionStage, ApplySwitchesFromTheCameraWhenAskedAndAnImageIsOpen) {
  const CameraLensSwitches camera{true, false, true};
  const std::vector<SwitchCase> cases = {
      {"settings", false, true, false, true},
      {"camera", true, true, true, false},
      {"cameraWithoutImage", true, false, false, true},
  };
  for (const SwitchCase& c : cases) {
    QVSettings settings;
    SettingsScalars& f = settings.scalars();
    f.lensProfileEnabled = true;
    f.lensProfileUseCameraSettings = c.useCamera;
    f.lensProfileApplyDistortion = true;
    const LensCorrectionStage row =
        LensCorrectionStage::from_settings(settings, c.withImage ? &camera : nullptr);
    EXPECT_EQ(row.lensProfileApplyTCA, c.tca) << c.name;
    EXPECT_EQ(row.lensProfileApplyDistortion, c.distortion) << c.name;
    EXPECT_EQ(row.lensProfileApplyVignetting, c.useCamera && c.withImage) << c.name;
  }
}

}  // namespace
