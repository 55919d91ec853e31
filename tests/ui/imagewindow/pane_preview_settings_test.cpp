// The noise-reduction, lens-correction and monochrome panes on Qt's offscreen platform: a click
// and a typed value in each reach the parameters the image window's processor renders with.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "app/settingspanel/black_and_white_controls.h"
#include "app/settingspanel/lens_correction_controls.h"
#include "app/settingspanel/noise_reduction_controls.h"
#include "settings/black_and_white_types.h"
#include "tests/ui/imagewindow/panel_window_fixture.h"
#include "ui/settingspanel/black_and_white_pane.h"
#include "ui/settingspanel/lens_correction_pane.h"
#include "ui/settingspanel/noise_reduction_pane.h"

namespace {

class PanePreviewSettingsTest : public imagewindow_test::PanelWindowTest {
 protected:
  void SetUp() override {
    PanelWindowTest::SetUp();
    addNoiseReductionControls(*controller_);
    addLensCorrectionControls(*controller_);
    addBlackAndWhiteControls(*controller_);
    controller_->clearLastSettingsUpdated();
    controller_->updateSettingsWindow();
  }
  template <class Pane>
  std::unique_ptr<Pane> show() {
    auto pane = std::make_unique<Pane>(*controller_, nullptr);
    pane->show();
    return pane;
  }
  static void click(QWidget& pane, const char* box) {
    auto* check = pane.findChild<QCheckBox*>(box);
    ASSERT_TRUE(check) << box;
    check->click();
  }
  static void typeInto(QWidget& pane, const char* field, const char* text) {
    auto* edit = pane.findChild<QLineEdit*>(field);
    ASSERT_TRUE(edit) << field;
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // The processor's parameters once the changes sent so far are applied.
  ProcessingParameters rendered() {
    const auto processor = window_->core().imageProcessor();
    ProcessingParameters parameters;
    processor->readBetweenPasses([&] { parameters = processor->parameters(); });
    return parameters;
  }
};

TEST_F(PanePreviewSettingsTest, NoiseReductionReachesThePreview) {
  auto pane = show<NoiseReductionPane>();
  click(*pane, kNREnabledBox);
  typeInto(*pane, "nrRedGreenText", "12");
  const ProcessingParameters parameters = rendered();
  EXPECT_EQ(parameters.noiseReduction.nrType, 1);
  EXPECT_FLOAT_EQ(parameters.noiseReduction.nrARadius, 1.2f);
}

TEST_F(PanePreviewSettingsTest, VignettingReachesThePreview) {
  auto pane = show<LensCorrectionPane>();
  click(*pane, kVignettingEnabledBox);
  typeInto(*pane, "vignettingAmountText", "-30");
  const ProcessingParameters parameters = rendered();
  EXPECT_TRUE(parameters.lensCorrection.vignettingEnabled);
  EXPECT_EQ(parameters.lensCorrection.vignettingAmount, -30);
}

TEST_F(PanePreviewSettingsTest, TheMonochromeHueReachesThePreview) {
  auto pane = show<BlackAndWhitePane>();
  controller_->sendAction(kDoBWTypeChange, ControlSender::value(kBwTonedGreyProfile));
  click(*pane, kBWEnabledBox);
  typeInto(*pane, "bwHueText", "120");
  EXPECT_EQ(rendered().blackAndWhite.bwHue, 120);
  EXPECT_EQ(settings().bwType(), kBwTonedGreyProfile);
}

}  // namespace
