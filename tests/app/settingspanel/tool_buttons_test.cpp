// The panel's cursor-tool buttons: the white-balance dropper button switches the image windows'
// tool and back, and the buttons follow the image view's tool with at most one on.
#include "app/settingspanel/tool_buttons.h"

#include <gtest/gtest.h>

#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

class ToolButtonsTest : public panel_test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    controller_->setCursorTools(&tools_);
  }
  void pressDropper(bool on) {
    controls().setBoxState(kWhiteBalanceButton, on);
    ASSERT_TRUE(controller_->sendAction(kDoWhiteBalanceDropper, ControlSender::control()));
  }
  std::vector<bool> states() {
    return {controls().boxState(kWhiteBalanceButton), controls().boxState(kCropButton),
            controls().boxState(kStraightenButton)};
  }

  curve_test::RecordingTools tools_;
};

TEST_F(ToolButtonsTest, TheDropperButtonSelectsTheDropperToolAndGivesTheLastOneBack) {
  showToolButtons(controls(), ToolButtons::kCrop);
  pressDropper(true);
  EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(tools_.selected, std::vector<int32_t>{4073});
  EXPECT_EQ(tools_.returnedToLast, 0);
  pressDropper(false);
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(tools_.returnedToLast, 1);
  EXPECT_EQ(tools_.selected.size(), 1u);
}

TEST_F(ToolButtonsTest, TheButtonsFollowTheImageViewsTool) {
  const std::pair<ToolButtons, std::vector<bool>> cases[] = {
      {ToolButtons::kWhiteBalanceDropper, {true, false, false}},
      {ToolButtons::kCrop, {false, true, false}},
      {ToolButtons::kStraighten, {false, false, true}},
      {ToolButtons::kOff, {false, false, false}},
  };
  for (const auto& [buttons, expected] : cases) {
    showToolButtons(controls(), buttons);
    EXPECT_EQ(states(), expected) << static_cast<int>(buttons);
  }
  EXPECT_TRUE(tools_.selected.empty());  // following the view never switches it back
}

}  // namespace
