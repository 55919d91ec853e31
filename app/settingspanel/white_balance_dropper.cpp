/*
 * Turns the stored dropper size into a usable one: an unset preference becomes 3 before clamping,
 * while a stored 0 gives 1 and 500 gives 101.
 */
#include "app/settingspanel/white_balance_dropper.h"

#include <algorithm>

#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

int64_t wbDropperSize(int64_t preference) {
  return std::clamp(preference, kWBDropperMinSize, kWBDropperMaxSize);
}

int64_t wbDropperSize(const foundation::UserDefaults& defaults) {
  return wbDropperSize(defaults.object(kWBDropperSizeKey)
                           ? defaults.integer_for_key(kWBDropperSizeKey)
                           : kWBDropperDefaultSize);
}
