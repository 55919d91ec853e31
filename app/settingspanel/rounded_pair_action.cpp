#include "app/settingspanel/rounded_pair_action.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "settings/qv_settings.h"

int32_t roundedWhole(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(
      std::trunc(std::clamp(value + 0.5, double{INT_MIN}, double{INT_MAX})));
}

void addRoundedPairAction(QVSettingsController& controller, IntegerPairSetting setting) {
  const std::string action = setting.action;
  controller.setControlAction(
      action, [&controller, setting = std::move(setting)](const ControlSender& sender) {
        const auto settings = controller.currentSettings();
        if (!settings) return;
        PanelControls& controls = controller.controls();
        const int32_t value = roundedWhole(decimalSenderValue(controls, setting.field, sender));
        if (sender.kind == ControlSender::Kind::Field) {
          controls.setSlider(setting.field, value);
        } else {
          controls.focusField(setting.field);
          showInteger(controls, setting.field, value);
        }
        const int32_t old = setting.get(*settings);
        if (value == old) return;
        controller.switchToCustom();
        setting.set(*settings, value);
        controller.recordUndo(UndoForm::Pattern, setting.undoName,
                              controller.replayAction(setting.action, old));
        controller.tellProcessor(setting.group);
      });
}
