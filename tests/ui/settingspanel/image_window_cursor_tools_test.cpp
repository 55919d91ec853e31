// The panel's dropper buttons on Qt's offscreen platform switch the cursor tool of every
// open image window, and switching the button off gives each window its tool from before.
#include "ui/settingspanel/image_window_cursor_tools.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/tool_buttons.h"
#include "platform/dispatch/main_queue.h"
#include "platform/icc/icc_profile.h"
#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/support/srgb_services.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"

namespace {

// Two image windows share one settings panel. A dropper button's action goes through the
// controller to windowTools, which switches the tool in both windows; in the other direction, a
// window reports its tool through settingsPanelTools, and the panel's buttons are set to match.
class ImageWindowCursorToolsTest : public curve_test::CurvePanelTest {
 protected:
  void SetUp() override {
    CurvePanelTest::SetUp();
    dispatch::MainQueue::shared().become_main_thread();
    controller->setCursorTools(&windowTools);
    addToolButtons(*controller);
    for (auto& window : windows) {
      // The setup is moved into the window at the end of the loop body, so each window needs one
      // of its own.
      QVImageWindowController::Setup setup;
      setup.defaults = &defaults;
      setup.prompt = &prompt;
      setup.services = std::make_shared<test_support::SrgbServices>();
      setup.display = std::make_shared<DisplayTransform>(nullptr);
      setup.toolLinks.settingsPanelTools = [this](ToolButtons buttons) {
        showToolButtons(controls(), buttons);
      };
      window = std::make_unique<QVImageWindowController>(std::move(setup));
    }
  }
  // The controller belongs to the base fixture and outlives windowTools, a member of this class,
  // so its pointer is cleared before that member is destroyed.
  void TearDown() override { controller->setCursorTools(nullptr); }
  // Does what a click does, in the same order: the box takes its new state first, because the
  // action that follows carries no on or off of its own.
  void press(CurveDropper dropper, bool on) {
    controls().setBoxState(curve_dropper_button(dropper), on);
    send(curve_dropper_action(dropper));
  }
  int32_t toolOf(const QVImageWindowController& window) const {
    return window.imageView()->tools().toolCursor();
  }

  ImageWindowCursorTools windowTools;
  std::unique_ptr<QVImageWindowController> windows[2];
};

TEST_F(ImageWindowCursorToolsTest, DropperButtonsSwitchEveryImageWindowsToolAndBack) {
  for (const auto& window : windows) ASSERT_EQ(toolOf(*window), kToolHand);
  press(CurveDropper::CurveGray, true);
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolCurveGrayPtDropper);
  // Another dropper of the same editor takes over.
  press(CurveDropper::CurveWhite, true);
  // Moving from one dropper to another must not overwrite the remembered tool. Switching white off
  // therefore returns to the hand, not to the gray dropper that was active just before.
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolCurveWhitePtDropper);
  press(CurveDropper::CurveWhite, false);
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolHand);
  press(CurveDropper::TonePoint, true);
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolToneCurvePtDropper);
  press(CurveDropper::TonePoint, false);
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolHand);
}

// The windows start with different tools, crop in the first and the hand in the second, to show
// that each one remembers its own.
TEST_F(ImageWindowCursorToolsTest, TheWhiteBalanceButtonSwitchesToTheDropperAndBack) {
  // Selecting takes a tag, the tool number plus kCursorToolTagBase, whereas toolCursor() gives
  // back the bare number.
  windows[0]->imageView()->tools().selectCursorTool(kCursorToolTagBase + kToolCrop);
  EXPECT_TRUE(controls().boxState(kCropButton));  // the panel follows the window's tool
  controls().setBoxState(kWhiteBalanceButton, true);
  send(kDoWhiteBalanceDropper);
  for (const auto& window : windows) EXPECT_EQ(toolOf(*window), kToolWhiteBalanceDropper);
  // The crop button goes off although nobody pressed it, because the window that had the crop tool
  // has now left it.
  EXPECT_FALSE(controls().boxState(kCropButton));
  controls().setBoxState(kWhiteBalanceButton, false);
  send(kDoWhiteBalanceDropper);
  // Each window goes back to its own earlier tool; one shared memory would give both the same.
  EXPECT_EQ(toolOf(*windows[0]), kToolCrop);
  EXPECT_EQ(toolOf(*windows[1]), kToolHand);
}

}  // namespace
