/*
 * Builds matrix profiles for standard images and fills in their fixed white-balance presets. Two
 * routes lead to a profile: buildLinearProfile takes XYZ colorants, srgbPrimariesProfile takes a
 * tone curve and supplies sRGB's chromaticities; the other two builders only pass arguments to
 * them. Both routes turn a non-zero build status into a null handle, so callers need test only the
 * handle.
 */
#include "engine/standard_image_profiles.h"

#include "color/icc_builders.h"

IccProfileHandle buildLinearProfile(const char* description, const ProfileColorants& c) {
  IccProfileHandle profile;
  // The twelve colorants are X, Y, Z triples in the order red, green, blue, white.
  const cmsCIEXYZ red{c[0], c[1], c[2]}, green{c[3], c[4], c[5]}, blue{c[6], c[7], c[8]};
  const cmsCIEXYZ white{c[9], c[10], c[11]}, black{0, 0, 0};
  if (create_generic_input_profile(&profile, description, "", red, green, blue, white, black,
                                   1.0) != 0)
    return nullptr;
  return profile;
}

IccProfileHandle srgbPrimariesProfile(const char* description, cmsToneCurve* curve) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  IccProfileHandle profile;
  // The null test also covers linearSrgbProfile, which passes on the result of cmsBuildGamma
  // unchecked.
  if (!curve || createRgbProfile(&profile, description, white, primaries, curve, 1) != 0)
    return nullptr;
  return profile;
}

IccProfileHandle linearSrgbProfile() {
  LcmsToneCurveHandle linear(cmsBuildGamma(nullptr, 1.0));
  return srgbPrimariesProfile("Linear sRGB", linear.get());
}

IccProfileHandle buildStandardImageProfile(const char* description) {
  return buildLinearProfile(description, kProPhotoColorants);
}

void set_standard_image_wb_presets(_QVImageInfo* info) {
  info->colour.tungsten_temperature = 2800;
  info->colour.tungsten_red = 0.822864f;
  info->colour.tungsten_green = 1.095329f;
  info->colour.tungsten_blue = 2.417047f;
  // Daylight is the neutral preset, all factors 1; only it and tungsten get a temperature here.
  info->colour.daylight_temperature = 5000;
  info->colour.daylight_red = 1.0f;
  info->colour.daylight_green = 1.0f;
  info->colour.daylight_blue = 1.0f;
  info->colour.cloudy_red = 1.002232f;
  info->colour.cloudy_green = 0.999132f;
  info->colour.cloudy_blue = 0.790858f;
  info->colour.flourescent_red = 0.913697f;
  info->colour.flourescent_green = 1.039698f;
  info->colour.flourescent_blue = 1.442760f;
  info->colour.flash_red = 1.009064f;
  info->colour.flash_green = 0.996421f;
  info->colour.flash_blue = 0.736017f;
  info->colour.shade_red = 1.013865f;
  info->colour.shade_green = 0.994550f;
  info->colour.shade_blue = 0.692598f;
}
