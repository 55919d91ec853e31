// Dropper clicks in the image window reach the settings panel through the window's own preview
// processor: the white-balance dropper makes the picked grey neutral there, and each editor's
// white dropper moves the white end of its own master curve only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <vector>

#include <QLabel>

#include "tests/ui/imagewindow/panel_window_fixture.h"

namespace {

using settingspanel_test::channel_spread;

using DropperClickTest = imagewindow_test::PanelWindowTest;
using namespace std::chrono_literals;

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

// The R, G and B readouts under a pointer that stays where it clicked follow the preview the
// white-balance dropper changes, without the pointer moving again.
TEST_F(DropperClickTest, TheReadoutsFollowThePreviewAfterADropperClick) {
  QWidget* view = window_->imageView();
  const QPointF middle(view->width() / 2.0, view->height() / 2.0);
  const auto spread = [this] {
    std::array<double, 3> rgb{};
    const char* names[] = {"rTextField", "gTextField", "bTextField"};
    for (size_t i = 0; i < 3; ++i) {
      bool number = false;
      rgb[i] = window_->findChild<QLabel*>(names[i])->text().trimmed().toDouble(&number);
      if (!number) return -1.0;  // no colour read out
    }
    return *std::max_element(rgb.begin(), rgb.end()) - *std::min_element(rgb.begin(), rgb.end());
  };
  const auto waitFor = [this](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < end) pump();
    return done();
  };
  showUnbalancedLight();
  // The pointer comes to the middle once the tinted preview shows.
  ASSERT_TRUE(waitFor([&] {
    QMouseEvent move(QEvent::MouseMove, middle, view->mapToGlobal(middle), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    return spread() > 10;
  }));
  clickWith(kToolWhiteBalanceDropper);
  ASSERT_EQ(clicks_, std::vector<bool>{true});
  EXPECT_TRUE(waitFor([&] { return spread() >= 0 && spread() <= 2; })) << spread();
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
