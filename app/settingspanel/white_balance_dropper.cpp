#include "app/settingspanel/white_balance_dropper.h"

#include <algorithm>

#include "platform/foundation/user_defaults.h"

int64_t wbDropperSize(int64_t preference) {
  return std::clamp(preference, kWBDropperMinSize, kWBDropperMaxSize);
}

int64_t wbDropperSize(const foundation::UserDefaults& defaults) {
  constexpr const char* kDropperSizeKey = "WBDropperSize";
  return wbDropperSize(defaults.object(kDropperSizeKey) ? defaults.integer_for_key(kDropperSizeKey)
                                                        : kWBDropperDefaultSize);
}
