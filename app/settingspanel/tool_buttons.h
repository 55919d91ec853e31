#pragma once

#include "app/imagewindow/cursor_tools.h"

class PanelControls;
class QVSettingsController;

// The panel's cursor-tool buttons (check boxes of the controls): at most one is on, the one of
// the image view's current tool.
inline constexpr const char* kWhiteBalanceButton = "whiteBalanceButton";
inline constexpr const char* kCropButton = "cropButton";
inline constexpr const char* kStraightenButton = "straightenButton";
inline constexpr const char* kDoWhiteBalanceDropper = "doWhiteBalanceDropper";

// Defines the three buttons and the white-balance dropper button's action: on, it selects the
// dropper tool in every image window; off, each window goes back to its previous tool.
void addToolButtons(QVSettingsController& controller);

// The button of `buttons` on and the others off; the image view calls it as its tool changes.
void showToolButtons(PanelControls& controls, ToolButtons buttons);

// A tool button was clicked: on, it alone shows on and every image window takes its tool; off,
// each window goes back to its previous tool.
void clickToolButton(QVSettingsController& controller, ToolButtons which);
