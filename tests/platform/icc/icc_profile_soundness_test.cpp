/*
 * Checks which ICC profiles count as describing a picture's colours. Damaged sRGB profiles,
 * truncated bytes and a device link must be refused, while intact RGB, grey and Lab profiles must
 * pass. All of them are built in memory and handed over as plain bytes.
 */
#include "platform/icc/icc_profile_soundness.h"

#include <lcms2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/icc_profile_edits.h"

namespace {

using test_support::ProfileFault;
using test_support::saved_profile_bytes;

// The profile keeps its own copy of the curve, so the curve is freed here separately.
std::vector<uint8_t> grey_profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  const std::vector<uint8_t> bytes = saved_profile_bytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// A link maps device values straight to device values, so it is a well-formed profile that still
// names no colour space for a picture.
std::vector<uint8_t> device_link() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(srgb, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE link = cmsTransform2DeviceLink(transform, 4.3, 0);
  // The link holds its own copy of the conversion, so the transform and its source profile can go
  // before it is saved.
  cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  return saved_profile_bytes(link);
}

// A profile a conversion through would flatten or collapse the picture is no picture's colours;
// one of them alone is enough.
TEST(IccProfileSoundness, AProfileWithAnyFaultDescribesNoColours) {
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"zero colorants", test_support::srgb_profile_with(ProfileFault::kZeroColorants)},
      {"singular colorants", test_support::srgb_profile_with(ProfileFault::kSingularColorants)},
      {"no white point", test_support::srgb_profile_with(ProfileFault::kNoWhitePoint)},
      {"unknown intent", test_support::srgb_profile_with(ProfileFault::kUnknownIntent)},
      {"all three", test_support::srgb_profile_with(ProfileFault::kBroken)},
      {"one byte", test_support::truncated_profile(1)},
      {"cut inside the tags", test_support::truncated_profile(300)},
      {"a device link", device_link()},
  };
  for (const auto& c : cases) EXPECT_FALSE(icc_profile_describes_colours(c.bytes)) << c.name;
  // Whole profiles of the spaces pictures come in do.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Covers three colour models, so a check that demanded RGB colorants of every profile would fail
  // here.
  for (const std::vector<uint8_t>& whole :
       {saved_profile_bytes(cmsCreate_sRGBProfile()), grey_profile(), saved_profile_bytes(lab)})
    EXPECT_TRUE(icc_profile_describes_colours(whole));
}

}  // namespace
