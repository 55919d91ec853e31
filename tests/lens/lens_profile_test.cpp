/*
 * Writes small LCP documents as text, loads them into QVLensProfile and checks which entries a
 * lookup picks and how it blends them. The helpers build on each other: tag makes one element,
 * entry the inside of one list item, lcp the packet around the items, and profile parses it.
 * Lookups take a focal length plus an aperture for vignetting or a focus distance for distortion.
 * They report success as a bool and fill an output struct, and what that struct holds after a
 * failure differs between the two kinds.
 */
#include "lens/lens_profile.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An LCP document around the given entries (each the inside of one rdf:li).
std::vector<uint8_t> lcp(const std::vector<std::string>& entries) {
  std::string text =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
      "xmlns:stCamera=\"http://ns.adobe.com/photoshop/1.0/camera-profile\">"
      "<photoshop:CameraProfiles><rdf:Seq>";
  // parseType="Resource" lets the elements inside be the fields of a struct without a Description
  // of their own.
  for (const std::string& e : entries) text += "<rdf:li rdf:parseType=\"Resource\">" + e + "</rdf:li>";
  text += "</rdf:Seq></photoshop:CameraProfiles></rdf:Description></rdf:RDF></x:xmpmeta>";
  return {text.begin(), text.end()};
}

std::string tag(const std::string& name, double value) {
  char text[64];
  // Ten significant digits bring short decimals such as -0.05 back as the same double, which the
  // exact comparisons below rely on.
  std::snprintf(text, sizeof text, "%.10g", value);
  return "<stCamera:" + name + ">" + text + "</stCamera:" + name + ">";
}

// A perspective entry at a focal length, with an aperture and focus distance, distortion k1
// and vignetting v1.
std::string entry(double focal, double aperture, double distance, double k1, double v1) {
  return tag("FocalLength", focal) + tag("ApertureValue", aperture) + tag("FocusDistance", distance) +
         tag("SensorFormatFactor", 1) +
         "<stCamera:PerspectiveModel rdf:parseType=\"Resource\">" + tag("FocalLengthX", 0.8) +
         tag("RadialDistortParam1", k1) + tag("RadialDistortParam2", 0.01) +
         "<stCamera:VignetteModel rdf:parseType=\"Resource\">" + tag("VignetteModelParam1", v1) +
         "</stCamera:VignetteModel></stCamera:PerspectiveModel>";
}

std::shared_ptr<QVLensProfile> profile(const std::vector<std::string>& entries) {
  const std::vector<uint8_t> bytes = lcp(entries);
  return QVLensProfile::initWithData(bytes);
}

TEST(LensProfile, RefusesWhatIsNoProfile) {
  EXPECT_EQ(QVLensProfile::initWithData({}), nullptr);
  const std::string junk = "not xmp at all";
  EXPECT_EQ(QVLensProfile::initWithData({reinterpret_cast<const uint8_t*>(junk.data()), junk.size()}),
            nullptr);
  // A well-formed packet with an empty list is refused just like junk.
  EXPECT_EQ(profile({}), nullptr);
}

TEST(LensProfile, NamesAndCapabilities) {
  auto p = profile({"<stCamera:LensPrettyName>Kit 24-70</stCamera:LensPrettyName>" +
                    entry(24, 4, 1, -0.05, -0.3)});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->profilesCount(), 1);
  EXPECT_EQ(p->lensPrettyName(), "Kit 24-70");
  EXPECT_EQ(p->cameraPrettyName(), "unknown");
  EXPECT_TRUE(p->hasDistortionParams());
  EXPECT_TRUE(p->hasVignettingParams());
  auto ptlens = profile({tag("FocalLength", 50) + "<stCamera:PTLensModel rdf:parseType=\"Resource\">" +
                         tag("VignetteModelParam1", -0.2) + "</stCamera:PTLensModel>"});
  ASSERT_NE(ptlens, nullptr);
  EXPECT_FALSE(ptlens->hasVignettingParams());  // PTLens entries never count
  EXPECT_FALSE(ptlens->hasDistortionParams());
}

TEST(LensProfile, DistortionEntry) {
  auto p = profile({tag("SensorFormatFactor", 1.6) + "<stCamera:PerspectiveModel rdf:parseType=\"Resource\">" +
                    tag("FocalLengthX", 0.8) + tag("RadialDistortParam1", -0.9) +
                    tag("RadialDistortParam3", 0.02) + "</stCamera:PerspectiveModel>"});
  ASSERT_NE(p, nullptr);
  _LCP_DistortParams d{};
  // A third coefficient without a second is not usable.
  EXPECT_FALSE(p->getDistortionParamsForEntry(1, &d));
  // The struct is filled in although the call returned false, so a caller must go by the result
  // and not by the model.
  EXPECT_EQ(d.model, 1);
  // The packet says -0.9; the coefficient is limited to -0.7.
  EXPECT_EQ(d.radial[0][1], -0.7);
  // Index 0 is the constant term, so the first coefficient of the packet sits at index 1.
  EXPECT_EQ(d.radial[0][0], 1.0);
  // The entry has no FocalLength. The value equals 0.8 * 35 / 1.6, with FocalLengthX and the
  // SensorFormatFactor from above.
  EXPECT_DOUBLE_EQ(d.focalLength, 17.5);
  EXPECT_EQ(d.center[0], 0.5);
  // Entries count from 1, so 0 names none.
  EXPECT_FALSE(p->getDistortionParamsForEntry(0, &d));
}

TEST(LensProfile, FocalLengthBracket) {
  auto p = profile({entry(24, 4, 1, -0.04, -0.4), entry(70, 4, 1, 0.02, -0.2)});
  ASSERT_NE(p, nullptr);
  _LCP_VignetteParams v{};
  ASSERT_TRUE(p->getVignetteParamsForFocalLength(35, 4, &v));
  // The weight of the 24 entry: 46 is 70 - 24, so f is 35 / 46, about 0.761. The vignetting value
  // is then 0.761 * -0.4 + 0.239 * -0.2, about -0.352.
  const double f = (70.0 - 35.0) / 46.0;
  EXPECT_DOUBLE_EQ(v.coefficients[0], f * -0.4 + (1 - f) * -0.2);
  _LCP_DistortParams d{};
  ASSERT_TRUE(p->getDistortionParamsForFocalLength(35, 1, &d));
  EXPECT_DOUBLE_EQ(d.radial[0][1], f * -0.04 + (1 - f) * 0.02);
  EXPECT_EQ(d.imageCenter[0], d.center[0]);
  // Below every entry (no focal length in the image): the shortest one alone.
  ASSERT_TRUE(p->getDistortionParamsForFocalLength(0, 1, &d));
  EXPECT_DOUBLE_EQ(d.radial[0][1], -0.04);
  // Past the longest entry that one is used as it is; nothing is extrapolated.
  ASSERT_TRUE(p->getDistortionParamsForFocalLength(200, 1, &d));
  EXPECT_DOUBLE_EQ(d.radial[0][1], 0.02);
}

TEST(LensProfile, SecondQuantityBracket) {
  auto p = profile({entry(50, 2, 1, -0.02, -0.6), entry(50, 4, 10, -0.04, -0.2)});
  ASSERT_NE(p, nullptr);
  _LCP_VignetteParams v{};
  ASSERT_TRUE(p->getVignetteParamsForFocalLength(50, 3, &v));
  EXPECT_DOUBLE_EQ(v.coefficients[0], -0.4);  // the equal-weight blend
  ASSERT_TRUE(p->getVignetteParamsForFocalLength(50, 0, &v));
  EXPECT_DOUBLE_EQ(v.coefficients[0], -0.6);  // the smallest positive aperture alone
  _LCP_DistortParams d{};
  ASSERT_TRUE(p->getDistortionParamsForFocalLength(50, 3.16, &d));
  // Distances are weighted by their logarithms, and log(1) = 0 drops out of the divisor. On that
  // scale 3.16 lies midway between 1 and 10, giving about -0.03; a linear weight would be 6.84 / 9
  // = 0.76.
  const double f = (std::log(10.0) - std::log(3.16)) / std::log(10.0);
  EXPECT_NEAR(f, 0.5, 0.001);
  EXPECT_DOUBLE_EQ(d.radial[0][1], f * -0.02 + (1 - f) * -0.04);
}

TEST(LensProfile, NothingQualifies) {
  auto p = profile({tag("FocalLength", 50)});
  ASSERT_NE(p, nullptr);
  // The nines would give away any write to the output.
  _LCP_VignetteParams v{{9, 9, 9, 9, 9}, {9, 9}};
  EXPECT_FALSE(p->getVignetteParamsForFocalLength(50, 4, &v));
  EXPECT_EQ(v.coefficients[0], 9);  // untouched
  _LCP_DistortParams d{};
  // Nonzero beforehand, because a failed distortion lookup clears these two fields, whereas the
  // vignetting lookup leaves its output alone.
  d.planes = 1;
  d.model = 1;
  EXPECT_FALSE(p->getDistortionParamsForFocalLength(50, 1, &d));
  EXPECT_EQ(d.planes, 0);
  EXPECT_EQ(d.model, 0);
}

TEST(LensProfile, MergingDifferentModelsGivesNoModel) {
  _LCP_DistortParams a{}, b{}, r{};
  a.planes = b.planes = 1;
  a.model = 1;
  b.model = 2;
  r.focalLength = 7;
  // Coefficients of different models cannot be averaged, so the result is marked as having no
  // model and no planes. The 7 shows that the focal length is not touched in that case.
  QVLensProfile::mergeWarpParams(a, b, 0.5, &r);
  EXPECT_EQ(r.model, 0);
  EXPECT_EQ(r.planes, 0);
  EXPECT_EQ(r.focalLength, 7);
}

}  // namespace
