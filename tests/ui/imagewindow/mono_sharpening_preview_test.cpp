// The monochrome sharpening preview on Qt's offscreen platform: with sharpening on, the Detail
// pane's box turns the image window's preview grey while the Detail pane is shown, and leaving
// the pane brings the colour back.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "app/settingspanel/noise_reduction_controls.h"
#include "app/settingspanel/sharpening_controls.h"
#include "tests/ui/imagewindow/panel_window_fixture.h"
#include "ui/settingspanel/sharpening_pane.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSettlePumps = 40;

class MonoSharpeningPreviewTest : public imagewindow_test::PanelWindowTest {
 protected:
  void SetUp() override {
    PanelWindowTest::SetUp();
    addSharpeningControls(*controller_);
    addNoiseReductionControls(*controller_);  // the Detail pane holds noise reduction too
    controller_->updateSettingsWindow();
    pane_ = std::make_unique<SharpeningPane>(*controller_, nullptr);
    pane_->show();
  }
  void TearDown() override {
    pane_.reset();
    PanelWindowTest::TearDown();
  }
  void click(const char* box) {
    auto* check = pane_->findChild<QCheckBox*>(box);
    ASSERT_TRUE(check) << box;
    check->click();
  }
  // Largest over smallest channel of the middle of the newest render of the view's visible
  // part (the render that is sharpened), once that is `wanted` or, after a generous deadline,
  // as it last was. Frames are converted for the screen on worker threads, so a frame of the
  // pass before a change can still reach the screen after the processor has rendered it.
  template <typename Wanted>
  double middleSpread(Wanted wanted) {
    const auto processor = window_->core().imageProcessor();
    const auto end = std::chrono::steady_clock::now() + 60s;
    double spread = 0;
    for (;;) {
      processor->readBetweenPasses([] {});
      for (int i = 0; i < kSettlePumps; ++i) pump();
      const std::shared_ptr<const PreviewImage> frame =
          window_->core().frames().current().sourceVisible;
      if (frame) {
        const uint64_t middle = (frame->height / 2 * frame->width + frame->width / 2) * 3;
        const std::array<uint16_t, 3> pixel{frame->pixels[middle], frame->pixels[middle + 1],
                                            frame->pixels[middle + 2]};
        spread = settingspanel_test::channel_spread(pixel);
        if (wanted(spread)) return spread;
      }
      if (std::chrono::steady_clock::now() > end) return spread;
    }
  }
  double colourSpread() {
    return middleSpread([](double spread) { return spread > kColour; });
  }
  double greySpread() {
    return middleSpread([](double spread) { return spread < kGrey; });
  }

  static constexpr double kColour = 1.2, kGrey = 1.02;
  std::unique_ptr<SharpeningPane> pane_;
};

TEST_F(MonoSharpeningPreviewTest, TheBoxGreysThePreviewOnlyWhileTheDetailPaneIsShown) {
  showUnbalancedLight();
  click(kSharpenEnabledBox);
  ASSERT_NE(settings().sharpenType(), 0);
  EXPECT_GT(colourSpread(), kColour);

  controller_->paneSelected(QVSettingsController::kDetailPane);
  click(kSharpenMonoPreviewBox);
  EXPECT_LT(greySpread(), kGrey);

  controller_->paneSelected("Exp");
  EXPECT_GT(colourSpread(), kColour);
  controller_->paneSelected(QVSettingsController::kDetailPane);
  EXPECT_LT(greySpread(), kGrey);
  click(kSharpenMonoPreviewBox);
  EXPECT_GT(colourSpread(), kColour);
}

}  // namespace
