#pragma once

#include <lcms2.h>

#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"

// The CIE spaces colours are read out and counted in, relative to the ICC connection white (D50).
enum class CieSpace { Lab, XYZ };

// A transform from an image's RGB `profile` (samples as `input`) to `space` (as `output`) at the
// profile's own rendering intent, in `context`; null when it cannot be made.
LcmsTransformHandle cie_transform(const IccProfile* profile, cmsContext context, CieSpace space,
                                  cmsUInt32Number input, cmsUInt32Number output);
