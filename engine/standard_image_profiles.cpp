#include "engine/standard_image_profiles.h"

#include <cmath>

#include "color/icc_builders.h"

IccProfileHandle buildLinearProfile(const char* description, const ProfileColorants& c) {
  IccProfileHandle profile;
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

ProfileColorants colorantsOfChromaticities(const std::array<double, 8>& xy) {
  ProfileColorants c{};
  const bool names_xyz =
      xy[0] == 1 && xy[1] == 0 && xy[2] == 0 && xy[3] == 1 && xy[4] == 0 && xy[5] == 0;
  if (names_xyz) {
    c = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    return c;
  }
  // Columns: each primary's XYZ at luminance 1; the luminances scale them onto the white.
  double m[3][3];
  for (int p = 0; p < 3; ++p) {
    const double x = xy[2 * p], y = xy[2 * p + 1];
    if (y == 0) return c;
    m[0][p] = x / y;
    m[1][p] = 1;
    m[2][p] = (1 - x - y) / y;
  }
  const double xw = xy[6], yw = xy[7];
  if (yw == 0) return c;
  const double white[3] = {xw / yw, 1, (1 - xw - yw) / yw};
  const auto det = [](const double(&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  if (d == 0 || !std::isfinite(d)) return c;
  for (int p = 0; p < 3; ++p) {
    double replaced[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) replaced[r][k] = k == p ? white[r] : m[r][k];
    const double luminance = det(replaced) / d;
    for (int r = 0; r < 3; ++r) {
      c[3 * p + r] = m[r][p] * luminance;
      c[9 + r] += c[3 * p + r];
    }
  }
  return c;
}
