#pragma once

#include <array>
#include <cstdint>

// Older settings files stored custom white balance as integer steps per channel; these turn
// the steps into the multipliers that replaced them.

// One channel's multiplier without luminosity preservation (step not 0).
float legacyStepMultiplier(int32_t step);

// Red, green and blue multipliers with luminosity preservation: each channel's step moves all
// three multipliers.
std::array<float, 3> legacyStepsPreservingLuminosity(int32_t red_step, int32_t green_step,
                                                        int32_t blue_step);
