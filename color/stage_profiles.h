#pragma once

#include <cstdint>

#include "color/curve_record.h"
#include "platform/icc/icc_profile.h"

// Profiles that carry one develop adjustment each, placed by the transform chain between the
// working space and the output. Each builder returns 0 with the new profile in *out (owned by
// the caller) or -1, and never hands out a profile that lacks one of its tags. The abstract
// profiles ('abst', Lab to Lab) carry the D50 'wtpt', our 'chad' tag and the header settings
// of every built profile.

// "DevLink Curves Profile": an RGB device link applying one curve per channel.
int create_devlink_curves_profile(IccProfileHandle* out, const CurveRecord* red,
                                  const CurveRecord* green, const CurveRecord* blue);

// "Lab Curves Profile": curves on L*, a* and b* (in ICC v4 16-bit encoding).
int create_lab_curves_profile(IccProfileHandle* out, const CurveRecord* lightness,
                              const CurveRecord* a, const CurveRecord* b);

// "Lab Chroma Curve Profile": chroma mapped through the curve (entry 65535 is chroma 181.02),
// hue and L* kept; a 33-point table.
int create_lab_chroma_curve_profile(IccProfileHandle* out, const CurveRecord* chroma);

// The adjustments baked into "Lab CLUT Abstract Profile". Angles in degrees.
struct LabClutParameters {
  int32_t contrastType = 0;
  int32_t saturationType = 0;
  int32_t toningType = 0;
  int32_t gridPoints = 65;  // 2 to kLabClutMaxGridPoints
  float brightnessShadows = 0, brightnessMidtones = 0, brightnessHighlights = 0;
  float contrast = 0;
  float hue = 0;
  float saturation = 0;
  float tintShadows = 0, tintMidtones = 0, tintHighlights = 0;
  float toningHue1 = 0, toningSaturation1 = 0;  // saturation 0 to 1
  float splitBalance1 = 0, splitBalanceFactor = 0, splitBalance2 = 0;
  float toningHue2 = 0, toningSaturation2 = 0;
};
inline constexpr int32_t kLabClutMaxGridPoints = 129;  // 6 n^3 bytes: 13 MB at this size

// Tone (contrast, brightness), toning, tints, hue and saturation as one table of n^3 points,
// filled in parallel; the same table on any number of processors.
int create_lab_clut_abstract_profile(IccProfileHandle* out, const LabClutParameters& parameters);

// "Lab Grayscale Abstract Profile": L* kept, every colour given a* = chroma cos(hue) and
// b* = chroma sin(hue) (grey for chroma 0).
int create_lab_grayscale_abstract_profile(IccProfileHandle* out, float hue, float chroma);

// The abstract-profile start shared by the builders: placeholder, header, class 'abst' Lab to
// Lab, texts, 'wtpt' D50 and our 'chad'. Null on failure.
LcmsProfileHandle createAbstractLabProfile(const char* description);
