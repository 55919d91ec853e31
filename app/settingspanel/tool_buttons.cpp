#include "app/settingspanel/tool_buttons.h"

#include <utility>

#include "app/settingspanel/settings_controller.h"

namespace {

constexpr std::pair<ToolButtons, const char*> kButtons[] = {
    {ToolButtons::kWhiteBalanceDropper, kWhiteBalanceButton},
    {ToolButtons::kCrop, kCropButton},
    {ToolButtons::kStraighten, kStraightenButton},
};

}  // namespace

void showToolButtons(PanelControls& controls, ToolButtons buttons) {
  for (const auto& [which, button] : kButtons) controls.setBoxState(button, which == buttons);
}

void addToolButtons(QVSettingsController& controller) {
  for (const auto& entry : kButtons) controller.controls().defineBox(entry.second);
  controller.setControlAction(kDoWhiteBalanceDropper, [&controller](const ControlSender&) {
    PanelControls& controls = controller.controls();
    if (controls.boxState(kWhiteBalanceButton)) {
      showToolButtons(controls, ToolButtons::kWhiteBalanceDropper);
      controller.selectCursorToolInImageWindows(kCursorToolTagBase + kToolWhiteBalanceDropper);
    } else {
      showToolButtons(controls, ToolButtons::kOff);
      controller.selectLastCursorToolInImageWindows();
    }
  });
}
