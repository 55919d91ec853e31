#pragma once

#include <cstdint>

#include "app/settingspanel/panel_control_table.h"
#include "settings/white_balance_presets_catalog.h"

class QVSettingsController;

// Control names of the white-balance group (the pairs by their text field). A user preset's
// button is a box that is on while the preset is stored.
inline constexpr const char* kWhiteBalancePopup = "whiteBalancePopup";
inline constexpr const char* kWBTabView = "wbTabView";  // a popup whose tag is the page
inline constexpr const char* kWBRedField = panelControl(PanelControlId::WbRedBalanceText).name;
inline constexpr const char* kWBGreenField = panelControl(PanelControlId::WbGreenBalanceText).name;
inline constexpr const char* kWBBlueField = panelControl(PanelControlId::WbBlueBalanceText).name;
inline constexpr const char* kWBColorTempField = panelControl(PanelControlId::WbColorTempText).name;
inline constexpr const char* kWBColorCorrectionField =
    panelControl(PanelControlId::WbColorCorrectionText).name;
inline constexpr const char* kWBTempDNGField = panelControl(PanelControlId::WbTempDNGText).name;
inline constexpr const char* kWBTintDNGField = panelControl(PanelControlId::WbTintDNGText).name;
inline constexpr const char* kWBPreserveLuminosityBox = "wbPreserveLuminosity";
inline constexpr const char* kWBDropperSizePopup = "wbDropperSizePopup";
inline constexpr const char* kWBPreset1Button = "wbPreset1Button";
inline constexpr const char* kWBPreset2Button = "wbPreset2Button";  // box: on while stored
inline constexpr const char* kStoreWBPresetPopup = "storeWBPresetPopup";
inline constexpr const char* kStoreWBPresetResetBox = "storeWBPresetResetCheckbox";

// Tags of the store sheet's entries beyond the camera presets 5 to 9 and 12.
inline constexpr int32_t kStoreUserPreset1 = 14;
inline constexpr int32_t kStoreUserPreset2 = 15;

// The white-balance group of the settings panel: the mode popup (its camera presets enabled with
// the camera's, the temperature mode with a tungsten and a daylight preset, the DNG mode with a
// DNG colour specification), the three pages of custom controls (multipliers; colour
// temperature and correction; DNG temperature and tint), the preserve-luminosity box, the
// dropper button and size, the panel's other tool buttons, the two user presets and the store
// sheet. Every change of the multipliers ends in one setter, which the processor's reports
// reach too.
// Defines the controls and registers the actions, the setter and the refresh.
void addWhiteBalanceControls(
    QVSettingsController& controller,
    QVWBPresetsCatalog& catalog = QVWBPresetsCatalog::sharedWBPresetsCatalog());
