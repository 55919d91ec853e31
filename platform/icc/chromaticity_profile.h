#pragma once

#include <array>
#include <optional>

#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"

// RGB colour spaces given by their primaries and white, as image formats name them (a PNG's
// cHRM, a Radiance header's PRIMARIES, an OpenEXR file's chromaticities, a HEIF colour
// description), and the test of whether a set of them describes colours at all.

// x and y of red, green, blue and the white.
using Chromaticities = std::array<double, 8>;
// Red, green and blue colorants, then the white point, each X, Y, Z.
using ProfileColorants = std::array<double, 12>;

// Below this the colorants' XYZ (on a white of Y 1) span no volume: every colour falls on one
// plane.
inline constexpr double kLeastColorantVolume = 1e-6;

// The determinant of three colorants' XYZ (red, green, blue, each X, Y, Z): the volume they span.
double colorant_volume(const std::array<double, 9>& rgb);

// Whether colorants make a colour space: every number finite, a white of positive luminance,
// each primary a positive amount of light (X + Y + Z above zero: a white outside the primaries'
// triangle needs a negative one) and the three spanning a volume.
bool colorants_make_colour_space(const ProfileColorants& colorants);

// The colorants of chromaticities, each primary's luminance solved so the three sum to the white;
// the white is their sum, with Y 1. Red (1, 0), green (0, 1) and blue (0, 0) name XYZ itself:
// identity colorants, white (1, 1, 1). Nullopt for a set that makes no colour space: a primary
// or the white of y 0 (that set aside), or colorants that fail colorants_make_colour_space.
std::optional<ProfileColorants> chromaticity_colorants(const Chromaticities& xy);

// The RGB matrix profile Little CMS builds of the chromaticities, with `curve` on all three
// channels, described as `description`. Null where no sound profile comes of them: the set makes
// no colour space (chromaticity_colorants), or the built profile fails
// icc_profile_describes_colours (the XYZ set among them: Little CMS builds from x and y alone).
IccProfileHandle chromaticity_profile(const Chromaticities& xy, cmsToneCurve* curve,
                                      const char* description);

// sRGB's tone curve, for chromaticities a file gives without a curve of its own.
LcmsToneCurveHandle srgb_tone_curve();
