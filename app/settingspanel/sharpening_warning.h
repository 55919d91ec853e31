#pragma once

class QVSettingsController;

// The sheet that warns about judging sharpening in the preview. It comes up each time the
// Detail pane is chosen until the user dismisses it with its "don't show again" box on.
inline constexpr const char* kSharpeningWarningPanel = "sharpeningWarningPanel";
inline constexpr const char* kSharpeningWarningDontShowAgainBox =
    "sharpeningWarningDontShowAgainCheckbox";
inline constexpr const char* kDismissSharpeningWarningSheet = "dismissSharpeningWarningSheet";
inline constexpr const char* kDontShowSharpenWarningKey = "dontShowSharpenWarning";

// Defines the sheet (a control shown while the sheet is up) and its box, and the dismiss action.
void addSharpeningWarning(QVSettingsController& controller);
