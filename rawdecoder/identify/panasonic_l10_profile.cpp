/*
 * Multiplies two fixed matrices to get the XYZ of the camera primaries, then has Little CMS build
 * an RGB profile from their chromaticities, the white point and one linear curve. The description
 * and black point tags are written and the device class is set before the profile is handed on for
 * wrapping. A failure in building the curve, the profile or a tag yields null.
 */
#include "rawdecoder/identify/panasonic_l10_profile.h"

#include "platform/icc/lcms_handles.h"

namespace {

// Camera RGB to linear sRGB, and linear sRGB to XYZ (D65).
constexpr float kCameraToRgb[3][3] = {{1.375f, -0.296875f, -0.078125f},
                                      {-0.15625f, 1.359375f, -0.203125f},
                                      {-0.03125f, -0.34375f, 1.375f}};
constexpr float kRgbToXyz[3][3] = {{0.412424f, 0.357579f, 0.180464f},
                                   {0.212656f, 0.715158f, 0.072186f},
                                   {0.019332f, 0.119193f, 0.950444f}};
constexpr cmsCIEXYZ kWhite = {0.9505, 1.0, 1.0891};
constexpr char kDescription[] = "Panasonic DMC-L10 RAW Profile";

cmsCIExyY chromaticity(const cmsCIEXYZ& xyz) {
  cmsCIExyY xyY;
  cmsXYZ2xyY(&xyY, &xyz);
  return xyY;
}

bool write_description(cmsHPROFILE profile) {
  const LcmsMluHandle text(cmsMLUalloc(nullptr, 1));
  return text != nullptr && cmsMLUsetASCII(text.get(), "en", "US", kDescription) &&
         cmsWriteTag(profile, cmsSigProfileDescriptionTag, text.get());
}

}  // namespace

IccProfileHandle build_panasonic_l10_profile() {
  cmsCIEXYZ primaries[3];
  for (int column = 0; column < 3; ++column) {
    float xyz[3];
    for (int row = 0; row < 3; ++row) {
      xyz[row] = 0.0f;
      // Column j of kRgbToXyz * kCameraToRgb is the XYZ of camera primary j: X of the first is
      // 0.412424 * 1.375 - 0.357579 * 0.15625 - 0.180464 * 0.03125, about 0.506.
      for (int k = 0; k < 3; ++k) xyz[row] += kRgbToXyz[row][k] * kCameraToRgb[k][column];
    }
    primaries[column] = {xyz[0], xyz[1], xyz[2]};
  }
  const cmsCIExyY white = chromaticity(kWhite);
  // Little CMS uses just x and y of the primaries and scales their luminances so that they add up
  // to the white.
  const cmsCIExyYTRIPLE xyY = {chromaticity(primaries[0]), chromaticity(primaries[1]),
                               chromaticity(primaries[2])};
  const LcmsToneCurveHandle linear(cmsBuildGamma(nullptr, 1.0));
  if (linear == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
  const LcmsProfileHandle profile(cmsCreateRGBProfileTHR(nullptr, &white, &xyY, curves));
  const cmsCIEXYZ black = {0.0, 0.0, 0.0};
  if (profile == nullptr || !write_description(profile.get()) ||
      !cmsWriteTag(profile.get(), cmsSigMediaBlackPointTag, &black)) {
    return nullptr;
  }
  // cmsCreateRGBProfileTHR makes a display-class profile, so the class has to be changed before
  // the wrapper is built from it.
  cmsSetDeviceClass(profile.get(), cmsSigInputClass);
  return icc_profile_create_from_lcms(profile.get());
}
