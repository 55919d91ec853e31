#include "platform/icc/chromaticity_profile.h"

#include <algorithm>
#include <cmath>

#include "platform/icc/icc_profile_soundness.h"

namespace {

// Where the white sits among the colorants.
constexpr size_t kWhiteColorant = 9;

bool names_xyz(const Chromaticities& xy) {
  return xy[0] == 1 && xy[1] == 0 && xy[2] == 0 && xy[3] == 1 && xy[4] == 0 && xy[5] == 0;
}

// The XYZ of chromaticity (x, y) at luminance 1; nullopt where y gives none.
std::optional<std::array<double, 3>> at_unit_luminance(double x, double y) {
  const std::array<double, 3> xyz = {x / y, 1, (1 - x - y) / y};
  if (y == 0 || !std::isfinite(xyz[0]) || !std::isfinite(xyz[2])) return std::nullopt;
  return xyz;
}

}  // namespace

double colorant_volume(const std::array<double, 9>& c) {
  return c[0] * (c[4] * c[8] - c[7] * c[5]) - c[3] * (c[1] * c[8] - c[7] * c[2]) +
         c[6] * (c[1] * c[5] - c[4] * c[2]);
}

bool colorants_make_colour_space(const ProfileColorants& c) {
  if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); })) return false;
  if (!(c[kWhiteColorant + 1] > 0)) return false;
  for (size_t p = 0; p < 3; ++p)
    if (!(c[3 * p] + c[3 * p + 1] + c[3 * p + 2] > 0)) return false;
  std::array<double, 9> rgb;
  std::copy_n(c.begin(), rgb.size(), rgb.begin());
  return std::abs(colorant_volume(rgb)) >= kLeastColorantVolume;
}

std::optional<ProfileColorants> chromaticity_colorants(const Chromaticities& xy) {
  if (names_xyz(xy)) return ProfileColorants{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  // Columns: each primary's XYZ at luminance 1; the luminances scale them onto the white's.
  std::array<double, 9> unit;
  std::array<double, 3> white;
  for (size_t p = 0; p < 4; ++p) {
    const std::optional<std::array<double, 3>> xyz = at_unit_luminance(xy[2 * p], xy[2 * p + 1]);
    if (!xyz) return std::nullopt;
    std::copy(xyz->begin(), xyz->end(), p < 3 ? unit.begin() + static_cast<ptrdiff_t>(3 * p)
                                              : white.begin());
  }
  const double d = colorant_volume(unit);
  if (d == 0 || !std::isfinite(d)) return std::nullopt;
  ProfileColorants c{};
  for (size_t p = 0; p < 3; ++p) {
    std::array<double, 9> replaced = unit;
    std::copy(white.begin(), white.end(), replaced.begin() + static_cast<ptrdiff_t>(3 * p));
    const double luminance = colorant_volume(replaced) / d;
    for (size_t r = 0; r < 3; ++r) {
      c[3 * p + r] = unit[3 * p + r] * luminance;
      c[kWhiteColorant + r] += c[3 * p + r];
    }
  }
  if (!colorants_make_colour_space(c)) return std::nullopt;
  return c;
}

IccProfileHandle chromaticity_profile(const Chromaticities& xy, cmsToneCurve* curve,
                                      const char* description) {
  if (curve == nullptr || !chromaticity_colorants(xy)) return nullptr;
  const cmsCIExyY white{xy[6], xy[7], 1.0};
  const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const LcmsProfileHandle profile(cmsCreateRGBProfile(&white, &primaries, curves));
  const LcmsMluHandle text(cmsMLUalloc(nullptr, 1));
  if (!profile || !text || !cmsMLUsetASCII(text.get(), "en", "US", description) ||
      !cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text.get()))
    return nullptr;
  IccProfileHandle saved = icc_profile_create_from_lcms(profile.get());
  if (!saved || !icc_profile_describes_colours(icc_profile_bytes(saved.get()))) return nullptr;
  return saved;
}

LcmsToneCurveHandle srgb_tone_curve() {
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return LcmsToneCurveHandle(cmsBuildParametricToneCurve(nullptr, 4, srgb));
}
