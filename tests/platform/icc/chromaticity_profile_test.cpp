#include "platform/icc/chromaticity_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Chromaticities no colour space is made of: neither colorants nor a profile come of them.
TEST(ChromaticityProfile, UnsoundChromaticitiesMakeNoProfile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string name;
    Chromaticities xy;
  } cases[] = {
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a primary of y 0", {0.64, 0.33, 0.30, 0.60, 0.15, 0, 0.3127, 0.329}},
      {"primaries on one line", {0.2, 0.2, 0.4, 0.4, 0.6, 0.6, 0.3, 0.3}},
      {"one primary twice", {0.64, 0.33, 0.64, 0.33, 0.15, 0.06, 0.3127, 0.329}},
      {"the white outside the primaries", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.75, 0.2}},
      {"a white of negative y", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, -0.329}},
      {"a number that is none", {0.64, 0.33, nan, 0.60, 0.15, 0.06, 0.3127, 0.329}},
  };
  const LcmsToneCurveHandle linear(cmsBuildGamma(nullptr, 1.0));
  for (const auto& c : cases) {
    EXPECT_FALSE(chromaticity_colorants(c.xy)) << c.name;
    EXPECT_FALSE(chromaticity_profile(c.xy, linear.get(), "test")) << c.name;
  }
}

// Real colour spaces make profiles: sRGB's, and ACES's, whose blue lies below the spectrum's
// line (y < 0) with a negative luminance yet a positive amount of light.
TEST(ChromaticityProfile, RealColourSpacesMakeProfiles) {
  const LcmsToneCurveHandle linear(cmsBuildGamma(nullptr, 1.0));
  const Chromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  const Chromaticities aces = {0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
  for (const Chromaticities& xy : {srgb, aces}) {
    const std::optional<ProfileColorants> colorants = chromaticity_colorants(xy);
    ASSERT_TRUE(colorants);
    EXPECT_NEAR((*colorants)[10], 1.0, 1e-12);  // the white's luminance
    EXPECT_TRUE(chromaticity_profile(xy, linear.get(), "test"));
  }
  EXPECT_LT((*chromaticity_colorants(aces))[7], 0);  // blue's luminance
}

}  // namespace
