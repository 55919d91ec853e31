#pragma once

#include <lcms2.h>

#include "platform/icc/icc_profile.h"

// The D50 media white of the input profiles built from a maker's matrix.
inline constexpr cmsCIEXYZ kInputProfileWhite = {0.9642, 1.0, 0.82491};

// An input profile with linear channels: the red, green and blue colorants as given (XYZ,
// already relative to the PCS white), `white` as its media white, zero black and `description`
// as its text. Null when Little CMS cannot make or save it.
IccProfileHandle build_linear_input_profile(const char* description, const cmsCIEXYZ& red,
                                            const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                            const cmsCIEXYZ& white);

// The same with every channel on a tone curve of `gamma`.
IccProfileHandle build_gamma_input_profile(const char* description, const cmsCIEXYZ& red,
                                           const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                           const cmsCIEXYZ& white, double gamma);
