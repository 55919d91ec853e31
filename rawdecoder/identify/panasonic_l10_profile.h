#pragma once

#include "platform/icc/icc_profile.h"

// The input profile of the Panasonic DMC-L10 ("Panasonic DMC-L10 RAW Profile"): linear
// channels whose primaries are the camera matrix taken to XYZ through the sRGB primaries, D65
// white, zero black. Null when Little CMS cannot make or verify it.
IccProfileHandle build_panasonic_l10_profile();
