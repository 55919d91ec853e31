#pragma once

#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/image_info.h"

// The linear profiles standard images are converted into, and their fixed white-balance
// presets. Every profile here is a matrix profile with a black point of zero, and of gamma 1.0
// but for an sRGB-primaries profile of a given curve.

inline constexpr const char* kStandardImageProfileName = "Standard Image Profile";
inline constexpr const char* kStandardImageCMYKProfileName = "Standard Image CMYK";
inline constexpr const char* kStandardImageGrayProfileName = "Standard Image Grayscale";
inline constexpr const char* kStandardImageWasProfileFormat = "Standard Image Profile (was %s)";
inline constexpr const char* kOpenEXRPrimariesProfileName = "OpenEXR Primaries";
inline constexpr const char* kRadianceHDRPrimariesProfileName = "RadianceHDR Primaries";

inline constexpr ProfileColorants kProPhotoColorants = {
    0.797674298, 0.288040012, -0.0000000324,  // red
    0.135191694, 0.711874008, 0.0000000126,   // green
    0.031476002, 0.000086000, 0.828438044,    // blue
    0.9642,      1.0,         0.82491,        // white
};

// A profile of the colorants under `description`; null when it cannot be built.
IccProfileHandle buildLinearProfile(const char* description, const ProfileColorants& colorants);

// sRGB's primaries and white with `curve` on all three channels; null without a curve or when
// it cannot be built.
IccProfileHandle srgbPrimariesProfile(const char* description, cmsToneCurve* curve);

// sRGB's primaries and white with a linear curve; null when it cannot be built.
IccProfileHandle linearSrgbProfile();

// The ProPhoto-colorant profile named `description`.
IccProfileHandle buildStandardImageProfile(const char* description);

// Writes the fixed presets every standard image gets.
void set_standard_image_wb_presets(_QVImageInfo* info);
