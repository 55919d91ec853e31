#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/settingspanel/toning_colors.h"

class QVSettingsController;

// The Mono pane: black-and-white conversion (on/off, method with its tab, channel mixer with
// presets and preserve-luminosity, hue and chroma) and toning (monotone, split tone, warm/cool,
// toning presets, colour wells that pick a hue). Defines the controls, registers their actions
// and their part of the refresh.
void addBlackAndWhiteControls(QVSettingsController& controller);

inline constexpr const char* kBWEnabledBox = "bwEnabledCheckbox";
inline constexpr const char* kBWPopup = "bwPopup";
inline constexpr const char* kBWTabView = "bwTabView";  // a popup whose tag is the page
inline constexpr const char* kBWPresetPopup = "bwPresetPopup";
inline constexpr const char* kBWPreserveLuminosityBox = "bwPreserveLuminosityCheckbox";
inline constexpr const char* kToningEnabledBox = "toningEnabledCheckbox";
inline constexpr const char* kToningTypePopup = "toningTypePopup";
inline constexpr const char* kToningTabView = "toningTabView";  // a popup whose tag is the page
inline constexpr const char* kDoBWEnabledChange = "doBWEnabledChange";
inline constexpr const char* kDoBWTypeChange = "doBWTypeChange";
inline constexpr const char* kDoBWPresetChange = "doBWPresetChange";
inline constexpr const char* kDoBWPreserveLuminosityChange = "doBWPreserveLuminosityChange";
inline constexpr const char* kDoToningEnabledChange = "doToningEnabledChange";
inline constexpr const char* kDoToningTypeChange = "doToningTypeChange";
inline constexpr int32_t kBWCustomPreset = 18;
inline constexpr int32_t kFirstToningPreset = 100;

// A colour well and the action a picked colour sends.
struct ToningWell {
  const char* well;
  const char* action;
};
inline constexpr std::array<ToningWell, 3> kToningWells = {{
    {"monotoneColorWell", "doMonotoneColorChange"},
    {"splitToneColorWell1", "doSplitToneColor1Change"},
    {"splitToneColorWell2", "doSplitToneColor2Change"},
}};

// The colours the wells show; observers of the panel's controls hear a well's name when its
// colour changes, and the enabled state follows the toning box.
class ToningWells {
 public:
  explicit ToningWells(QVSettingsController& controller) : controller_(controller) {}
  // The wells of the controller's Mono pane; null before addBlackAndWhiteControls.
  static std::shared_ptr<ToningWells> of(const QVSettingsController& controller);
  WellColor color(std::string_view well) const;
  void setColor(std::string_view well, WellColor color);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

 private:
  QVSettingsController& controller_;
  std::array<WellColor, kToningWells.size()> colors_{};
  bool enabled_ = true;
};
