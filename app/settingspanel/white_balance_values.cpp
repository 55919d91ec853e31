/*
 * Works out new multiplier triples, their limits, and the page and stored mode that belong
 * together. The functions keep no state, so the caller passes in the old triple, the shown page
 * and the mode each time.
 */
#include "app/settingspanel/white_balance_values.h"

#include <cmath>

#include "settings/settings_codes.h"

namespace {

constexpr float kLumaWeights[3] = {0.299f, 0.587f, 0.114f};
// The weighted terms are formed on the 16-bit scale.
constexpr float kSampleScale = 65535.0f;

}  // namespace

float clampWBMultiplier(float value) {
  if (!(value >= kWBMultiplierMin)) return kWBMultiplierMin;  // NaN as well
  if (value > kWBMultiplierMax) return kWBMultiplierMax;
  return value;
}

// With 1, 1, 1 and red set to 2, k is (0.299 + 0.701 - 0.598) / 0.701, about 0.573, which green
// and blue both take. The changed channel is stored as given, so a caller that wants it within the
// limits must clamp it first.
WBMultipliers multipliersWithChannel(const WBMultipliers& old, WBChannel channel, float value,
                                     bool preserveLuminosity) {
  const auto c = static_cast<size_t>(channel);
  WBMultipliers next = old;
  next[c] = value;
  if (!preserveLuminosity) return next;
  const auto term = [](float v, size_t i) { return v * kSampleScale * kLumaWeights[i]; };
  float others = 0.0f;
  for (size_t i = 0; i < 3; ++i) {
    if (i != c) others += term(old[i], i);
  }
  // With both other channels at 0 there is nothing to scale.
  if (others == 0.0f) return next;
  const float k = (term(old[c], c) + others - term(value, c)) / others;
  // A raise the others cannot balance would drive them below 0: they stop at the limits.
  for (size_t i = 0; i < 3; ++i) {
    if (i != c) next[i] = clampWBMultiplier(old[i] * k);
  }
  return next;
}

// Inverse of the mode switch in chooseWBPage: storing this mode brings the same page back while
// the image offers it.
int32_t customModeForPage(WBPage page) {
  switch (page) {
    case WBPage::DngTemperature:
      return kWhiteBalanceTemperatureTint;
    case WBPage::Temperature:
      return kWhiteBalanceCustomClick;
    case WBPage::Multipliers:
      break;
  }
  return kWhiteBalanceCustom;
}

// `shown` counts only when the image offers both temperature kinds and the mode is not a custom
// one. A custom temperature mode falls back to the other temperature page, then to the
// multipliers.
WBPage chooseWBPage(bool hasTemperaturePresets, bool hasDngSpec, WBPage shown, int32_t mode) {
  WBPage page = WBPage::Multipliers;
  if (hasTemperaturePresets && hasDngSpec) {
    page = shown;
  } else if (hasDngSpec) {
    page = WBPage::DngTemperature;
  } else if (hasTemperaturePresets) {
    page = WBPage::Temperature;
  }
  switch (mode) {
    case kWhiteBalanceCustom:
      return WBPage::Multipliers;
    case kWhiteBalanceCustomClick:
      return hasTemperaturePresets ? WBPage::Temperature
             : hasDngSpec          ? WBPage::DngTemperature
                                   : WBPage::Multipliers;
    case kWhiteBalanceTemperatureTint:
      return hasDngSpec              ? WBPage::DngTemperature
             : hasTemperaturePresets ? WBPage::Temperature
                                     : WBPage::Multipliers;
    default:
      return page;
  }
}
