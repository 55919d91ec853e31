#pragma once

#include <array>
#include <cstdint>

class QVSettingsController;

// The custom-primaries page: chromaticities of red, green, blue and white and a gamma, which
// apply as the input profile when no profile is chosen. Also the two buttons that switch the
// profile group's page (`inputTabView`) to the colour matrix or to the custom primaries.

inline constexpr const char* kInputTabView = "inputTabView";
enum InputTabPage : int32_t {
  kInputProfilePage = 0,
  kToneCurvePage = 1,
  kColorMatrixPage = 2,
  kCustomPrimariesPage = 3,
};

inline constexpr const char* kCustomProfileAction = "doCustomProfileChange";
// Red x, red y, green x, green y, blue x, blue y, white x, white y, gamma.
inline constexpr std::array<const char*, 9> kCustomProfileFields = {
    "customProfileRed_x",   "customProfileRed_y",   "customProfileGreen_x",
    "customProfileGreen_y", "customProfileBlue_x",  "customProfileBlue_y",
    "customProfileWhite_x", "customProfileWhite_y", "customProfileGamma"};

void addCustomPrimariesControls(QVSettingsController& controller);
