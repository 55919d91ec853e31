#pragma once

class QVSettingsController;

// The Lens pane's manual corrections: chromatic aberration (on/off, automatic, red/cyan and
// blue/yellow), distortion (on/off, amount) and vignetting (on/off, amount, midpoint, radius,
// centre offsets). Each on/off box enables its group's controls and, when on, takes their values
// into the settings. Defines the controls, registers their actions and their part of the refresh.
void addLensCorrectionControls(QVSettingsController& controller);

inline constexpr const char* kTCAEnabledBox = "tcaEnabledCheckbox";
inline constexpr const char* kTCAAutoBox = "tcaAutoCheckbox";
inline constexpr const char* kDistortionEnabledBox = "enableDistortionCheckbox";
inline constexpr const char* kVignettingEnabledBox = "enableVignettingCheckbox";
inline constexpr const char* kDoTCAEnabledChange = "doTCAEnabledChange";
inline constexpr const char* kDoTCAAutoChange = "doTCAAutoChange";
inline constexpr const char* kDoDistortionEnabledChange = "doDistortionEnabledChange";
inline constexpr const char* kDoVignettingEnabledChange = "doVignettingEnabledChange";
