/*
 * Registers actions that turn a pair's decimal into a whole number, and supplies the rounding they
 * use.
 */
#include "app/settingspanel/rounded_pair_action.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "settings/qv_settings.h"

int32_t roundedWhole(double value) {
  if (!std::isfinite(value)) return 0;
  // Clamping precedes the cast because converting an out-of-range double to int32_t is undefined.
  // 2.5 becomes 3.0 and gives 3.
  return static_cast<int32_t>(
      std::trunc(std::clamp(value + 0.5, double{INT_MIN}, double{INT_MAX})));
}

void addRoundedPairAction(QVSettingsController& controller, IntegerPairSetting setting) {
  const std::string action = setting.action();
  controller.setControlAction(
      action, [&controller, setting = std::move(setting)](const ControlSender& sender) {
        const int32_t value =
            roundedWhole(decimalSenderValue(controller.controls(), setting.field(), sender));
        applyIntegerPairValue(controller, setting, sender, value);
      });
}
