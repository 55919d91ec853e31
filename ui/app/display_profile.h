#pragma once

#include "platform/icc/icc_profile.h"

// The display's profile: the X11 root window's `_ICC_PROFILE` property when the application
// runs on X11 and the property holds a valid profile, else null (the display is taken as sRGB).
IccProfileHandle displayProfileFromX11();
