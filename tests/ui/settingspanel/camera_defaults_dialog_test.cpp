// The camera-default dialog: the image's ISO bucket preselected, and the selection buttons.
#include "ui/settingspanel/camera_defaults_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

namespace {

// The dialog is never shown or run; its boxes are read and its buttons clicked directly.
TEST(CameraDefaultsDialog, PreselectsTheImagesBucketAndFollowsTheButtons) {
  CameraDefaultsDialog dialog(1250);
  EXPECT_EQ(chosenCameraDefaultIsos(dialog.boxes()), std::vector<int32_t>{1250});
  // The index counts boxes, not ISO values: 12 is the box for 1250, and 1 and 4 below are those
  // for 100 and 200.
  EXPECT_EQ(dialog.isoBox(12)->objectName(), "iso1250_Checkbox");

  dialog.findChild<QPushButton*>("selectAllIso")->click();
  EXPECT_EQ(chosenCameraDefaultIsos(dialog.boxes()).size(), 15u);
  dialog.findChild<QPushButton*>("selectNoIso")->click();
  EXPECT_TRUE(chosenCameraDefaultIsos(dialog.boxes()).empty());
  // Box clicks toggle, so this relies on everything having been cleared just before.
  dialog.isoBox(1)->click();
  dialog.isoBox(4)->click();
  EXPECT_EQ(chosenCameraDefaultIsos(dialog.boxes()), (std::vector<int32_t>{100, 200}));
  // This button replaces the selection instead of adding to it: 100 and 200 go and 1250 alone is
  // left.
  dialog.findChild<QPushButton*>("selectImageIso")->click();
  EXPECT_EQ(chosenCameraDefaultIsos(dialog.boxes()), std::vector<int32_t>{1250});

  // Without ISO data nothing is preselected.
  CameraDefaultsDialog noIso(std::nullopt);
  EXPECT_TRUE(chosenCameraDefaultIsos(noIso.boxes()).empty());
}

}  // namespace
