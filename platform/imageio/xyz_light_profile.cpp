/*
 * Builds, in memory through Little CMS, an ICC display profile whose linear RGB channels are the
 * X, Y and Z of light with an equal-energy white. The bytes are made on the first request and
 * shared by later callers; a failure at a checked step yields an empty vector.
 */
#include "platform/imageio/xyz_light_profile.h"

#include <lcms2.h>

#include <array>
#include <memory>

namespace image_source_formats {
namespace {

constexpr double kProfileVersion = 4.3;

// Lets unique_ptr own an lcms handle, so each early return in make_profile releases it; a null
// handle never reaches the deleter.
struct ProfileCloser {
  void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
struct CurveFreer {
  void operator()(cmsToneCurve* curve) const noexcept { cmsFreeToneCurve(curve); }
};
struct MluFreer {
  void operator()(cmsMLU* mlu) const noexcept { cmsMLUfree(mlu); }
};

std::vector<uint8_t> make_profile() {
  std::unique_ptr<void, ProfileCloser> profile(cmsCreateProfilePlaceholder(nullptr));
  std::unique_ptr<cmsToneCurve, CurveFreer> linear(cmsBuildGamma(nullptr, 1.0));
  std::unique_ptr<cmsMLU, MluFreer> description(cmsMLUalloc(nullptr, 1));
  if (!profile || !linear || !description) return {};
  cmsSetProfileVersion(profile.get(), kProfileVersion);
  cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
  cmsSetColorSpace(profile.get(), cmsSigRgbData);
  cmsSetPCS(profile.get(), cmsSigXYZData);
  // Each primary adapted from the equal-energy white to the connection space's D50.
  const cmsCIEXYZ equal_energy{1.0, 1.0, 1.0};
  const std::array<cmsCIEXYZ, 3> primaries = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const std::array<cmsTagSignature, 3> colorant_tags = {
      cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const std::array<cmsTagSignature, 3> curve_tags = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                     cmsSigBlueTRCTag};
  // Adaptation is linear, so the three colorants add up to the adapted white: RGB (1, 1, 1) lands
  // on D50.
  for (size_t i = 0; i < primaries.size(); ++i) {
    cmsCIEXYZ adapted;
    if (!cmsAdaptToIlluminant(&adapted, &equal_energy, cmsD50_XYZ(), &primaries[i]) ||
        !cmsWriteTag(profile.get(), colorant_tags[i], &adapted) ||
        !cmsWriteTag(profile.get(), curve_tags[i], linear.get()))
      return {};
  }
  cmsMLUsetASCII(description.get(), "en", "US", "CIE XYZ light");
  if (!cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()) ||
      !cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description.get()))
    return {};
  // The first save, given no buffer, only reports the size needed; the second fills a buffer of
  // that size.
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
  std::vector<uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
  return bytes;
}

}  // namespace

const std::vector<uint8_t>& xyz_light_profile() {
  // Initialised once, even with concurrent first calls; an empty result is kept too, not retried.
  static const std::vector<uint8_t> profile = make_profile();
  return profile;
}

}  // namespace image_source_formats
