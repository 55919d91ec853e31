// Dropper clicks at image positions: the source pixel the tone curves receive follows the white
// balance and the exposure, the white-balance dropper neutralises what it picks, and a
// tone-curve dropper moves the shown curve; points beyond the image change nothing.
#include "app/settingspanel/preview_droppers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_services.h"
#include "app/cursor_tools.h"
#include "app/engine_document.h"
#include "engine/dropper_pixels.h"
#include "engine/processor.h"
#include "tests/app/settingspanel/dropper_panel_fixture.h"

namespace {

constexpr int64_t kX = 10;
constexpr int64_t kY = 8;

using settingspanel_test::channel_spread;

class PreviewDroppersTest : public settingspanel_test::DropperPanelTest {
 protected:
  // A processor prepared with `settings`, as the preview's is between renders.
  std::shared_ptr<QVImageProcessor> prepared(const QVSettings& settings) {
    auto processor = QVImageProcessor::initWithMode(
        ProcessorMode::Batch, std::make_shared<QVAppProcessorServices>(program_.profiles));
    EXPECT_TRUE(processor);
    processor->setImageDocument(std::make_shared<EngineDocument>(document_));
    processor->setSettings(&settings);
    EXPECT_EQ(processor->processImagePrep(true), 0);
    return processor;
  }
};

TEST_F(PreviewDroppersTest, ThePickedSourcePixelFollowsWhiteBalanceAndExposure) {
  // Unit multipliers leave the kit image's light, which is not grey.
  controller_->switchToCustom();
  settings().setWhiteBalanceType(kWhiteBalanceCustom);
  const auto unbalanced = prepared(settings());
  const auto shot = source_pixel_tone_curve_values(*unbalanced, kX, kY);
  ASSERT_TRUE(shot);
  EXPECT_GT(channel_spread(*shot), 1.2);

  ASSERT_TRUE(whiteBalanceDropperClick(*controller_, *unbalanced, kX, kY));
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  const auto balanced = source_pixel_tone_curve_values(*prepared(settings()), kX, kY);
  ASSERT_TRUE(balanced);
  EXPECT_LT(channel_spread(*balanced), 1.01);

  // One stop more doubles what the curves receive.
  settings().setExposureCompensation(settings().exposureCompensation() + 1.0f);
  const auto brighter = source_pixel_tone_curve_values(*prepared(settings()), kX, kY);
  ASSERT_TRUE(brighter);
  ASSERT_LT((*brighter)[1], 65535);
  EXPECT_NEAR(static_cast<double>((*brighter)[1]) / (*balanced)[1], 2.0, 0.02);
}

TEST_F(PreviewDroppersTest, AToneDropperMovesTheShownCurveAndPointsBeyondChangeNothing) {
  const auto processor = prepared(settings());
  const SettingsCurve identity = settings().toneCurveRGBCurve();
  for (const auto& [x, y] : {std::pair<int64_t, int64_t>{-1, kY}, {kX, 24}, {32, kY}}) {
    EXPECT_FALSE(source_pixel_tone_curve_values(*processor, x, y)) << x << "," << y;
    EXPECT_FALSE(toneCurveDropperClick(*controller_, *processor, CurveDropper::ToneWhite, x, y,
                                       true));
    EXPECT_FALSE(whiteBalanceDropperClick(*controller_, *processor, x, y));
  }
  EXPECT_FALSE(
      toneCurveDropperClick(*controller_, *processor, CurveDropper::CurveWhite, kX, kY, true));
  EXPECT_EQ(settings().toneCurveRGBCurve(), identity);
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);

  ASSERT_TRUE(
      toneCurveDropperClick(*controller_, *processor, CurveDropper::ToneWhite, kX, kY, true));
  const SettingsCurve& moved = settings().toneCurveRGBCurve();
  ASSERT_GE(moved.size(), 4u);
  EXPECT_LT(moved[moved.size() - 2], 255.0);  // the white end knot came to the picked level
  controller_->undoManager().undo();
  EXPECT_EQ(settings().toneCurveRGBCurve(), identity);
}

TEST_F(PreviewDroppersTest, AToolClickReachesOnlyItsDropperAndOnlyWithinTheImage) {
  const auto processor = prepared(settings());
  const SettingsCurve identity = settings().toneCurveRGBCurve();
  for (const int32_t tool : {kToolArrow, kToolCrop, kToolZoomIn, kToolCurveWhitePtDropper})
    EXPECT_FALSE(dropperToolClick(*controller_, *processor, tool, kX, kY, true)) << tool;
  // A position just left of the image is no pixel of it; no pixel index for the others.
  for (const double x : {-0.5, std::nan(""), 1e300, -1e300})
    EXPECT_FALSE(dropperToolClick(*controller_, *processor, kToolWhiteBalanceDropper, x, kY, true))
        << x;
  EXPECT_EQ(settings().toneCurveRGBCurve(), identity);
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_TRUE(dropperToolClick(*controller_, *processor, kToolWhiteBalanceDropper, kX + 0.9,
                               kY + 0.9, true));
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
}

}  // namespace
