// Dropper clicks in the image window reach the settings panel through the window's own preview
// processor: the white-balance dropper makes the picked grey neutral there, and each editor's
// white dropper moves the white end of its own master curve only.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/imagewindow/panel_window_fixture.h"

namespace {

using settingspanel_test::channel_spread;

using DropperClickTest = imagewindow_test::PanelWindowTest;

TEST_F(DropperClickTest, TheWhiteBalanceDropperMakesThePickedGreyNeutralInThePreview) {
  showUnbalancedLight();
  const auto tinted = middlePixel();
  ASSERT_TRUE(tinted);
  EXPECT_GT(channel_spread(*tinted), 1.2);

  clickWith(kToolWhiteBalanceDropper);
  ASSERT_EQ(clicks_, std::vector<bool>{true});
  EXPECT_TRUE(whiteBalanceCustom(settings().whiteBalanceType()));
  const auto neutral = middlePixel();
  ASSERT_TRUE(neutral);
  EXPECT_LT(channel_spread(*neutral), 1.01);
}

TEST_F(DropperClickTest, EachWhiteDropperMovesItsOwnEditorsMasterCurve) {
  const SettingsCurve toneIdentity = settings().toneCurveRGBCurve();
  clickWith(kToolCurveWhitePtDropper);
  EXPECT_EQ(settings().toneCurveRGBCurve(), toneIdentity);
  const SettingsCurve rgbMoved = settings().rgbCurve();
  ASSERT_GE(rgbMoved.size(), 4u);
  EXPECT_LT(rgbMoved[rgbMoved.size() - 2], 255.0);
  clickWith(kToolToneCurveWhitePtDropper);
  ASSERT_EQ(clicks_, (std::vector<bool>{true, true}));
  EXPECT_EQ(settings().rgbCurve(), rgbMoved);
  const SettingsCurve& moved = settings().toneCurveRGBCurve();
  ASSERT_GE(moved.size(), 4u);
  EXPECT_LT(moved[moved.size() - 2], 255.0);  // the white end knot came to the picked level
}

}  // namespace
