/*
 * Keeps the cursor-tool check boxes exclusive and turns a click into a tool choice for the image
 * windows. One table ties each button to its ToolButtons value and tool number, and defining,
 * showing and clicking all walk it.
 */
#include "app/settingspanel/tool_buttons.h"

#include <cstdint>

#include "app/settingspanel/settings_controller.h"

namespace {

struct ToolButton {
  ToolButtons which;
  const char* button;
  int32_t tool;
};

constexpr ToolButton kButtons[] = {
    {ToolButtons::kWhiteBalanceDropper, kWhiteBalanceButton, kToolWhiteBalanceDropper},
    {ToolButtons::kCrop, kCropButton, kToolCrop},
    {ToolButtons::kStraighten, kStraightenButton, kToolStraighten},
};

}  // namespace

void showToolButtons(PanelControls& controls, ToolButtons buttons) {
  // A value that matches no row, such as kOff, switches them all off.
  for (const ToolButton& entry : kButtons)
    controls.setBoxState(entry.button, entry.which == buttons);
}

void clickToolButton(QVSettingsController& controller, ToolButtons which) {
  for (const ToolButton& entry : kButtons) {
    if (entry.which != which) continue;
    PanelControls& controls = controller.controls();
    // The box already has its new state when the click is handled, so on means the tool was just
    // picked.
    if (controls.boxState(entry.button)) {
      showToolButtons(controls, which);
      controller.selectCursorToolInImageWindows(kCursorToolTagBase + entry.tool);
    } else {
      showToolButtons(controls, ToolButtons::kOff);
      controller.selectLastCursorToolInImageWindows();
    }
  }
}

void addToolButtons(QVSettingsController& controller) {
  for (const ToolButton& entry : kButtons) controller.controls().defineBox(entry.button);
  controller.setControlAction(kDoWhiteBalanceDropper, [&controller](const ControlSender&) {
    clickToolButton(controller, ToolButtons::kWhiteBalanceDropper);
  });
}
