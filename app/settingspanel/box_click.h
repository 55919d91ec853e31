#pragma once

#include "app/settingspanel/settings_controller.h"

// A check box's action that counts every click: the box's state (a replayed number sets the box
// first), recorded as one undo step that sends back the opposite state, whatever the settings
// held before.
bool recordBoxClick(QVSettingsController& controller, const char* box, const char* action,
                    const char* undoName, const ControlSender& sender);
