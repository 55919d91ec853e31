#pragma once

#include "settings/qv_settings.h"

// The straight curve, from (0, 0) to (255, 255), that every channel starts as.
inline const SettingsCurve kIdentity{0, 0, 255, 255};
