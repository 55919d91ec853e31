#pragma once

#include <array>
#include <cstdint>

// The white-balance controls' arithmetic: multiplier limits, the preserve-luminosity rule and
// which page of custom controls shows.

inline constexpr float kWBMultiplierMin = 0.01f;
inline constexpr float kWBMultiplierMax = 5.0f;

using WBMultipliers = std::array<float, 3>;  // red, green, blue

enum class WBChannel : uint8_t { Red, Green, Blue };

// The pages of custom controls and the custom mode each edits.
enum class WBPage : int32_t { Multipliers = 0, Temperature = 1, DngTemperature = 2 };

float clampWBMultiplier(float value);

// The triple with one channel set to `value`; preserving luminosity, the two others are
// scaled by one factor that keeps the triple's luma (weights 0.299, 0.587, 0.114), within the
// multiplier limits.
WBMultipliers multipliersWithChannel(const WBMultipliers& old, WBChannel channel, float value,
                                     bool preserveLuminosity);

int32_t customModeForPage(WBPage page);

// The page to show: by what the image offers (temperature presets, a DNG colour
// specification), then by the stored mode, which wins.
WBPage chooseWBPage(bool hasTemperaturePresets, bool hasDngSpec, WBPage shown, int32_t mode);
