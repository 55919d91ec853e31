#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "app/launch/app_services.h"
#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/preview_droppers.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "platform/dispatch/main_queue.h"
#include "tests/app/settingspanel/dropper_panel_fixture.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"

namespace imagewindow_test {

using namespace std::chrono_literals;

// The image window over the kit image of one grey, its preview processor reporting to the
// panel's controller (curve, white-balance and Out panes), and the first render shown.
class PanelWindowTest : public settingspanel_test::DropperPanelTest {
 protected:
  void SetUp() override {
    DropperPanelTest::SetUp();
    addOrientationCropControls(*controller_);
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
    linkPreviewToolsToCropControls(*controller_, setup.toolLinks);
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    OrientationCropControls::of(*controller_)->setWindow(window_->core().weak_from_this());
    window_->resize(900, 700);
    window_->core().addImageDocument(document_);
    window_->core().selectImageDocument(document_);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!window_->core().frames().current().sourceFull) {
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
  // Unit multipliers leave the kit image's light, which is not grey.
  void showUnbalancedLight() {
    controller_->switchToCustom();
    settings().setWhiteBalanceType(kWhiteBalanceCustom);
    settings().setWBRedMultiplier(1.0f);
    settings().setWBGreenMultiplier(1.0f);
    settings().setWBBlueMultiplier(1.0f);
    controller_->tellProcessor(SettingsGroup::WhiteBalance);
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
    if (processor->getSourcePixelToneCurveValuesAtX(size.width / 2.0, size.height / 2.0, &pixel[0],
                                                    &pixel[1], &pixel[2], 1.0) != kProcessingOK) {
      return std::nullopt;
    }
    return pixel;
  }

  std::shared_ptr<QVAppProcessorServices> services_;
  std::unique_ptr<QVImageWindowController> window_;
  std::vector<bool> clicks_;
};

}  // namespace imagewindow_test
