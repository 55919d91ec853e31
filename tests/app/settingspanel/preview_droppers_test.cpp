// Dropper clicks at image positions, read through the preview processor's probes: the pixel
// the tone curves receive follows the white balance and the exposure, the one the RGB and Lab
// curves receive is a working-space colour with its Lab, the white-balance dropper neutralises
// what it picks, and the white droppers move their curves; points beyond the image change
// nothing.
#include "app/settingspanel/preview_droppers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <span>

#include <lcms2.h>

#include "app/document/engine_document.h"
#include "app/imagewindow/cursor_tools.h"
#include "app/launch/app_services.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/app/settingspanel/dropper_panel_fixture.h"

namespace {

constexpr int64_t kX = 10;
constexpr int64_t kY = 8;

using settingspanel_test::channel_spread;

class PreviewDroppersTest : public settingspanel_test::DropperPanelTest {
 protected:
  // A preview processor prepared with `settings`, with its preview source, as it is between
  // renders.
  std::shared_ptr<QVImageProcessor> prepared(const QVSettings& settings) {
    auto processor = QVImageProcessor::initWithMode(
        ProcessorMode::Interactive, std::make_shared<QVAppProcessorServices>(program_.profiles));
    EXPECT_TRUE(processor);
    processor->setImageDocument(std::make_shared<EngineDocument>(document_));
    processor->setSettings(&settings);
    EXPECT_EQ(processor->processImagePrep(true), 0);
    EXPECT_EQ(processor->setupPreviewBuffers(), 0);
    return processor;
  }
  struct CurveValues {
    std::array<uint16_t, 3> rgb{};
    std::array<uint16_t, 3> lab{};
  };
  // What the processor's probe says the RGB and Lab curves receive at image pixel (x, y).
  static std::optional<CurveValues> curveValues(const QVImageProcessor& processor, double x,
                                                double y) {
    CurveValues v;
    if (processor.getSourcePixelCurveValuesAtX(x, y, &v.rgb[0], &v.rgb[1], &v.rgb[2], &v.lab[0],
                                               &v.lab[1], &v.lab[2], 1.0) != kProcessingOK) {
      return std::nullopt;
    }
    return v;
  }
  // 16-bit Lab as Little CMS writes it: L* 0 to 100 over 0 to 65535, a* and b* 0 at 32896.
  static cmsCIELab decoded(const std::array<uint16_t, 3>& lab) {
    cmsCIELab out;
    cmsLabEncoded2Float(&out, lab.data());
    return out;
  }
  // The probe's Lab is the Lab of its working-space values, within a unit: the engine's
  // transforms evaluate sampled tables.
  void expectLabOfWorkingColour(const CurveValues& values) {
    const std::span<const uint8_t> bytes = icc_profile_bytes(settings().workingProfile());
    ASSERT_FALSE(bytes.empty());
    cmsHPROFILE working =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(working, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    cmsCIELab expected;
    cmsDoTransform(transform, values.rgb.data(), &expected, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(working);
    const cmsCIELab probed = decoded(values.lab);
    EXPECT_NEAR(probed.L, expected.L, 1.0);
    EXPECT_NEAR(probed.a, expected.a, 1.0);
    EXPECT_NEAR(probed.b, expected.b, 1.0);
  }
  // What the processor's probe says the tone curves receive at image pixel (x, y).
  static std::optional<std::array<uint16_t, 3>> toneValues(const QVImageProcessor& processor,
                                                           double x, double y) {
    std::array<uint16_t, 3> pixel{};
    if (processor.getSourcePixelToneCurveValuesAtX(x, y, &pixel[0], &pixel[1], &pixel[2], 1.0) !=
        kProcessingOK) {
      return std::nullopt;
    }
    return pixel;
  }
};

TEST_F(PreviewDroppersTest, ThePickedSourcePixelFollowsWhiteBalanceAndExposure) {
  // Unit multipliers leave the kit image's light, which is not grey.
  controller_->switchToCustom();
  settings().setWhiteBalanceType(kWhiteBalanceCustom);
  const auto unbalanced = prepared(settings());
  const auto shot = toneValues(*unbalanced, kX, kY);
  ASSERT_TRUE(shot);
  EXPECT_GT(channel_spread(*shot), 1.2);

  ASSERT_TRUE(whiteBalanceDropperClick(*controller_, *unbalanced, kX, kY));
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  const auto balanced = toneValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(balanced);
  EXPECT_LT(channel_spread(*balanced), 1.01);

  // One stop more doubles what the curves receive.
  settings().setExposureCompensation(settings().exposureCompensation() + 1.0f);
  const auto brighter = toneValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(brighter);
  ASSERT_LT((*brighter)[1], 65535);
  EXPECT_NEAR(static_cast<double>((*brighter)[1]) / (*balanced)[1], 2.0, 0.02);
}

// Each white dropper moves the end knot of its own editor's master curve to the picked level,
// as one undo step, and leaves the other editor's; points beyond the image change nothing.
TEST_F(PreviewDroppersTest, AWhiteDropperMovesItsOwnMasterCurveAndPointsBeyondChangeNothing) {
  const auto processor = prepared(settings());
  // Below or right of the image the probe reads nothing (not the next row's first pixel).
  EXPECT_FALSE(toneValues(*processor, kX, 24));
  EXPECT_FALSE(toneValues(*processor, 32, kY));
  struct Case {
    CurveDropper dropper;
    SettingsCurve& (QVSettings::*moves)();
    SettingsCurve& (QVSettings::*stays)();
  };
  for (const Case& c : {Case{CurveDropper::ToneWhite, &QVSettings::toneCurveRGBCurve,
                             &QVSettings::rgbCurve},
                        Case{CurveDropper::CurveWhite, &QVSettings::rgbCurve,
                             &QVSettings::toneCurveRGBCurve}}) {
    SCOPED_TRACE(static_cast<int>(c.dropper));
    const SettingsCurve identity = (settings().*c.moves)();
    const SettingsCurve other = (settings().*c.stays)();
    for (const auto& [x, y] : {std::pair<double, double>{-1, kY}, {kX, 24}, {32, kY}}) {
      EXPECT_FALSE(curveDropperClick(*controller_, *processor, c.dropper, x, y, true));
      EXPECT_FALSE(whiteBalanceDropperClick(*controller_, *processor, x, y));
    }
    EXPECT_EQ((settings().*c.moves)(), identity);

    ASSERT_TRUE(curveDropperClick(*controller_, *processor, c.dropper, kX, kY, true));
    const SettingsCurve& moved = (settings().*c.moves)();
    ASSERT_GE(moved.size(), 4u);
    EXPECT_LT(moved[moved.size() - 2], 255.0);  // the white end knot came to the picked level
    EXPECT_EQ((settings().*c.stays)(), other);
    controller_->undoManager().undo();
    EXPECT_EQ((settings().*c.moves)(), identity);
  }
}

// The curve probe gives the working-space values and the Lab of that working-space colour:
// checked against Little CMS's own conversion from the working profile, for the tinted grey
// under unit multipliers and once the white-balance dropper made it neutral (a* = b* = 0).
TEST_F(PreviewDroppersTest, TheCurveProbeGivesWorkingSpaceValuesAndTheirLab) {
  controller_->switchToCustom();
  settings().setWhiteBalanceType(kWhiteBalanceCustom);
  const auto tinted = curveValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(tinted);
  EXPECT_GT(channel_spread(tinted->rgb), 1.2);
  expectLabOfWorkingColour(*tinted);

  ASSERT_TRUE(whiteBalanceDropperClick(*controller_, *prepared(settings()), kX, kY));
  const auto neutral = curveValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(neutral);
  EXPECT_LT(channel_spread(neutral->rgb), 1.01);
  const cmsCIELab lab = decoded(neutral->lab);
  EXPECT_NEAR(lab.a, 0.0, 0.5);
  EXPECT_NEAR(lab.b, 0.0, 0.5);
  expectLabOfWorkingColour(*neutral);
}

// RGB curves act after the working-space values the probe reads, so those stay while the
// Lab values take the curves in.
TEST_F(PreviewDroppersTest, RGBCurvesReachTheCurveProbesLabButNotItsWorkingValues) {
  const auto plain = curveValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(plain);
  controller_->switchToCustom();
  settings().rgbCurve() = {0, 0, 64, 160, 255, 255};
  const auto lifted = curveValues(*prepared(settings()), kX, kY);
  ASSERT_TRUE(lifted);
  EXPECT_EQ(lifted->rgb, plain->rgb);
  EXPECT_GT(decoded(lifted->lab).L, decoded(plain->lab).L + 5.0);
}

TEST_F(PreviewDroppersTest, AToolClickReachesOnlyItsDropperAndOnlyWithinTheImage) {
  const auto processor = prepared(settings());
  const SettingsCurve identity = settings().toneCurveRGBCurve();
  for (const int32_t tool : {kToolArrow, kToolHand, kToolCrop, kToolZoomIn})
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
