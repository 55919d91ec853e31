// The camera-default commands: the edited settings become the default of the image's camera,
// the image shows them as its camera default, other open images of the camera rebuild theirs,
// and the reset takes them away again.
#include "app/settingspanel/camera_defaults_commands.h"

#include <gtest/gtest.h>

#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

namespace fs = std::filesystem;

// The commands as the presets pane makes them: the open images come from the panel's hand-over.
class CameraDefaultsCommandsTest : public settingspanel_test::PanelPaneTest {
 protected:
  CameraDefaultsCommands commands() {
    return CameraDefaultsCommands(*controller_, controller_->handOvers().openDocuments);
  }
};

TEST_F(CameraDefaultsCommandsTest, SavedDefaultsReachImagesOfTheCameraOnly) {
  const auto current = openImage("Body A");
  const auto sameCamera = openImage("Body A");
  const auto otherCamera = openImage("Body B");
  openDocuments_ = {current, sameCamera, otherCamera};
  const float shipped = sameCamera->currentSettings()->exposureCompensation();
  controller_->imageLoaded(current);
  EXPECT_EQ(commands().currentIsoBucket(), std::nullopt);  // kit DNGs carry no ISO

  // Settings that are the camera default already are not saved again.
  commands().makeCurrentSettingsDefaultForCamera({});
  EXPECT_FALSE(fs::exists(userProduct() / "Camera Defaults"));

  controller_->switchToCustom();
  settings().setExposureCompensation(shipped + 0.75f);
  commands().makeCurrentSettingsDefaultForCamera({});
  EXPECT_EQ(current->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(current->currentSettings()->exposureCompensation(), shipped + 0.75f);
  EXPECT_EQ(sameCamera->currentSettings()->exposureCompensation(), shipped + 0.75f);
  EXPECT_EQ(otherCamera->currentSettings()->exposureCompensation(), shipped);
  EXPECT_EQ(openImage("Body A")->currentSettings()->exposureCompensation(), shipped + 0.75f);

  commands().resetDefaultForCamera();
  EXPECT_EQ(current->currentSettings()->exposureCompensation(), shipped);
  EXPECT_EQ(sameCamera->currentSettings()->exposureCompensation(), shipped);
  EXPECT_TRUE(prompt_.asked.empty());
}

}  // namespace
