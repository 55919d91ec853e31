#pragma once

#include "app/settingspanel/control_actions.h"

// An integer setting whose value is a typed or replayed decimal rounded half up to a whole
// number, without limits (the slider gives its own position). Registers the pair's action; the
// pair itself must be defined.
void addRoundedPairAction(QVSettingsController& controller, IntegerPairSetting setting);

// A whole number of 32 bits from a decimal, rounded half up; what is not a number is 0.
int32_t roundedWhole(double value);
