#pragma once

#include <cstdint>

#include "color/curve_record.h"
#include "platform/icc/icc_profile.h"

// ICC profiles built in memory: version 4.3, rendering intent 0, header flags 0x20000, 'desc'
// and 'cprt' texts, our own 'chad' tag and the MD5 profile identifier. Each builder returns
// 0 with the new profile in *out (owned by the caller) or -1; a builder that fails never
// hands out a partly built profile. `input_class` non-zero makes an input ('scnr') profile,
// zero a display ('mntr') profile. Builders are reentrant.

int create_custom_input_profile(IccProfileHandle* out, const char* description,
                                const char* copyright, double red_x, double red_y, double green_x,
                                double green_y, double blue_x, double blue_y, double white_x,
                                double white_y, double gamma);

// Colorants on the diagonal (0.9642, 1, 0.82491): RGB is the PCS XYZ over the D50 white.
int create_identity_linear_profile(IccProfileHandle* out, int32_t input_class, float gamma);

// ACES AP0 primaries and white with the sRGB tone curve, or with a plain gamma.
int create_internal_rgb_profile_srgb_trc(IccProfileHandle* out, int32_t input_class);
int create_internal_rgb_profile_gamma(IccProfileHandle* out, int32_t input_class, float gamma);

int create_prophoto_gamma_profile(IccProfileHandle* out, int32_t input_class, float gamma);

// Input profiles from colorant, white and black XYZ. With curves, a null record gives a
// linear channel.
int create_generic_input_profile_with_curves(IccProfileHandle* out, const char* description,
                                             const char* copyright, const CurveRecord* red_curve,
                                             const CurveRecord* green_curve,
                                             const CurveRecord* blue_curve, const cmsCIEXYZ& red,
                                             const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                             const cmsCIEXYZ& white, const cmsCIEXYZ& black);
int create_generic_input_profile(IccProfileHandle* out, const char* description,
                                 const char* copyright, const cmsCIEXYZ& red,
                                 const cmsCIEXYZ& green, const cmsCIEXYZ& blue,
                                 const cmsCIEXYZ& white, const cmsCIEXYZ& black, double gamma);

// Colour-space profiles ('spac') whose A2B and B2A tags are identities on XYZ or Lab.
int create_xyz_v4_profile(IccProfileHandle* out);
int create_lab_v4_profile(IccProfileHandle* out);

// An RGB matrix profile of the given white and primaries with one tone curve for all three
// channels, and the texts, header and tags of every profile built here.
int createRgbProfile(IccProfileHandle* out, const char* description, const cmsCIExyY& white,
                       const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, int32_t input_class);

// The sRGB tone curve (IEC 61966-2-1) as a parametric curve.
LcmsToneCurveHandle srgbToneCurve();

// A tone curve from a record's entries; null when the record has too few or too many.
LcmsToneCurveHandle toneCurveFromRecord(const CurveRecord& record);
