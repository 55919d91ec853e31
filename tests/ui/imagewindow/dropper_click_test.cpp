// Dropper clicks in the image window reach the settings panel through the window's own preview
// processor: the white-balance dropper makes the picked grey neutral there, and each editor's
// white dropper moves the white end of its own master curve only.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>

#include <QApplication>
#include <QMouseEvent>

#include "app/app_services.h"
#include "app/settingspanel/preview_droppers.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "tests/app/settingspanel/dropper_panel_fixture.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"

namespace {

using namespace std::chrono_literals;

using settingspanel_test::channel_spread;

class DropperClickTest : public settingspanel_test::DropperPanelTest {
 protected:
  void SetUp() override {
    DropperPanelTest::SetUp();
    services_ = std::make_shared<QVAppProcessorServices>(program_.profiles);
    services_->setSettingsController(controller_.get());
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = services_;
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    setup.imageLoaded = [this](const ImageWindowCore::Document& d) { controller_->imageLoaded(d); };
    setup.toolLinks.dropperClick = [this](int32_t tool, double x, double y, bool single) {
      if (const auto processor = window_->core().imageProcessor())
        clicks_.push_back(dropperToolClick(*controller_, *processor, tool, x, y, single));
    };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    window_->resize(900, 700);
    window_->core().addImageDocument(document_);
    window_->core().selectImageDocument(document_);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!window_->core().frames().current().full) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      pump();
    }
  }
  void TearDown() override {
    window_.reset();
    services_->setSettingsController(nullptr);
    DropperPanelTest::TearDown();
  }
  void pump() {
    dispatch::MainQueue::shared().pump_for(5ms);
    QApplication::processEvents();
  }
  // A click of `tool` at the middle of the view, which shows the whole image.
  void clickWith(int32_t tool) {
    window_->imageView()->tools().selectCursorTool(kCursorToolTagBase + tool);
    QWidget* view = window_->imageView();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(view, &event);
    }
    pump();
  }
  // What the tone curves receive at the middle of the image once the window's processor has
  // rendered the latest change.
  std::optional<std::array<uint16_t, 3>> middlePixel() {
    const auto processor = window_->core().imageProcessor();
    const QVSize size = document_->imageSize();
    std::array<uint16_t, 3> pixel{};
    if (processor->getSourcePixelToneCurveValuesAtX(size.width / 2.0, size.height / 2.0,
                                                    &pixel[0], &pixel[1], &pixel[2],
                                                    1.0) != kProcessingOK) {
      return std::nullopt;
    }
    return pixel;
  }

  std::shared_ptr<QVAppProcessorServices> services_;
  std::unique_ptr<QVImageWindowController> window_;
  std::vector<bool> clicks_;
};

TEST_F(DropperClickTest, TheWhiteBalanceDropperMakesThePickedGreyNeutralInThePreview) {
  // Unit multipliers leave the kit image's light, which is not grey.
  controller_->switchToCustom();
  settings().setWhiteBalanceType(kWhiteBalanceCustom);
  settings().setWBRedMultiplier(1.0f);
  settings().setWBGreenMultiplier(1.0f);
  settings().setWBBlueMultiplier(1.0f);
  controller_->tellProcessor(SettingsGroup::WhiteBalance);
  const auto tinted = middlePixel();
  ASSERT_TRUE(tinted);
  EXPECT_GT(channel_spread(*tinted), 1.2);

  clickWith(kToolWhiteBalanceDropper);
  ASSERT_EQ(clicks_, std::vector<bool>{true});
  EXPECT_TRUE(white_balance_custom(settings().whiteBalanceType()));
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
