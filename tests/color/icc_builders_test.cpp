/*
 * Builds ICC profiles in memory through the builder functions and checks the results both as
 * parsed headers and raw tag bytes and as colours converted by Little CMS. One table-driven test
 * runs the builders through the checks they have in common; the others look at a single builder's
 * maths, default texts, curves or failure. In these tests a builder returns 0 on success and hands
 * the profile over through its first argument, so the return code is asserted before the profile
 * is used.
 */
#include "color/icc_builders.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "color/icc_tags.h"
#include "platform/imaging/matrix3.h"
#include "tests/color/profile_checks.h"

namespace {

using color_test::chad_matrix;
using color_test::raw_tag;

// These three colorants add up to the D50 white: X 0.43607 + 0.38506 + 0.14308 = 0.96422, and the
// Y values add up to 1. Full RGB therefore lands on the white passed beside them.
const cmsCIEXYZ kSrgbRed = {0.4360747, 0.2225045, 0.0139322};
const cmsCIEXYZ kSrgbGreen = {0.3850649, 0.7168786, 0.0971045};
const cmsCIEXYZ kSrgbBlue = {0.1430804, 0.0606169, 0.7141733};
const cmsCIEXYZ kD50White = {kD50X, kD50Y, kD50Z};
const cmsCIEXYZ kBlack = {0, 0, 0};

// One row of the common check: a builder call and what the finished profile must report about
// itself.
struct BuilderCase {
  const char* description;
  cmsProfileClassSignature device_class;
  // True where the adaptation tag must be exactly the identity. False for the custom input row,
  // whose matrix is only checked for having nine entries, and for the internal RGB rows, which are
  // compared with a computed matrix.
  bool d50_white;
  std::function<int(IccProfileHandle*)> build;
};

// Where a builder takes an integer straight after the output, 0 goes with the display class and 1
// with the input class. The custom and generic input rows pass null texts, so the description
// expected there is the builder's default.
std::vector<BuilderCase> builder_cases() {
  return {
      {"Custom Input", cmsSigInputClass, false,
       [](IccProfileHandle* out) {
         return create_custom_input_profile(out, nullptr, nullptr, 0.64, 0.33, 0.30, 0.60, 0.15,
                                            0.06, 0.3127, 0.3290, 2.2);
       }},
      {"Identity With Linear TRC", cmsSigDisplayClass, true,
       [](IccProfileHandle* out) { return create_identity_linear_profile(out, 0, 1.0f); }},
      {"Ostravel Internal RGB (ACES with sRGB TRC)", cmsSigInputClass, false,
       [](IccProfileHandle* out) { return create_internal_rgb_profile_srgb_trc(out, 1); }},
      {"Ostravel Internal RGB (ACES with gamma)", cmsSigDisplayClass, false,
       [](IccProfileHandle* out) { return create_internal_rgb_profile_gamma(out, 0, 1.0f); }},
      {"ProPhoto (gamma)", cmsSigDisplayClass, true,
       [](IccProfileHandle* out) { return create_prophoto_gamma_profile(out, 0, 1.8f); }},
      {"Generic Input", cmsSigInputClass, true,
       [](IccProfileHandle* out) {
         return create_generic_input_profile_with_curves(out, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, kSrgbRed, kSrgbGreen, kSrgbBlue,
                                                         kD50White, kBlack);
       }},
      {"Generic Input", cmsSigInputClass, true,
       [](IccProfileHandle* out) {
         return create_generic_input_profile(out, nullptr, nullptr, kSrgbRed, kSrgbGreen, kSrgbBlue,
                                             kD50White, kBlack, 2.2);
       }},
      {"XYZ ColorSpace Profile v4", cmsSigColorSpaceClass, true,
       [](IccProfileHandle* out) { return create_xyz_v4_profile(out); }},
      {"Lab ColorSpace Profile v4", cmsSigColorSpaceClass, true,
       [](IccProfileHandle* out) { return create_lab_v4_profile(out); }},
  };
}

TEST(IccBuilders, EveryProfileCarriesTheCommonHeaderTextsIdentifierAndChad) {
  // The expected adaptation for the internal RGB profiles: method 0 from the white (0.952646, 1,
  // 1.008825) to D50, computed with the same helper the matrix tests cover.
  float aces_chad[9];
  mat3_chromatic_adaptation(0, aces_chad, 0.952646f, 1.0f, 1.008825f, static_cast<float>(kD50X),
                            1.0f, static_cast<float>(kD50Z));
  for (const BuilderCase& c : builder_cases()) {
    SCOPED_TRACE(c.description);
    IccProfileHandle profile;
    ASSERT_EQ(c.build(&profile), 0);
    ASSERT_NE(profile, nullptr);
    const IccProfileHeader header = icc_profile_header(profile.get());
    // ICC packs the version as major byte, then minor digit, so this is 4.3.
    EXPECT_EQ(header.version, 0x04300000u);
    EXPECT_EQ(header.flags, 0x20000u);
    EXPECT_EQ(header.rendering_intent, 0u);
    EXPECT_EQ(header.device_class, static_cast<uint32_t>(c.device_class));
    EXPECT_EQ(icc_profile_description(profile.get()), c.description);
    EXPECT_EQ(color_test::copyright_text(profile.get()), kProfileCopyright);

    const auto bytes = icc_profile_bytes(profile.get());
    // The identifier depends on the serialised bytes, so it is recomputed from them here. The
    // check for non-zero comes on top because ICC uses all zeros for an identifier that was not
    // computed.
    EXPECT_EQ(header.profile_id, color_test::expected_profile_id(bytes));
    EXPECT_NE(header.profile_id, (std::array<uint8_t, 16>{}));

    const std::vector<double> chad =
        chad_matrix(raw_tag(profile.get(), cmsSigChromaticAdaptationTag));
    ASSERT_EQ(chad.size(), 9u);
    if (c.d50_white) {
      // k % 4 == 0 picks entries 0, 4 and 8, the diagonal of a row-major 3x3. Equality is exact
      // because 0 and 1 have exact fixed-point forms.
      for (int k = 0; k < 9; ++k) EXPECT_EQ(chad[k], k % 4 == 0 ? 1.0 : 0.0) << k;
    }
    if (std::string(c.description).starts_with("Ostravel Internal RGB")) {
      // The tag stores signed 16.16 fixed-point numbers, so one step of 1/65536 is the most that
      // storing may cost.
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(chad[k], aces_chad[k], 1.0 / 65536) << k;
    }
  }
}

// With linear curves and an identity matrix scaled by the white, full red gives only X, 0.9642,
// and half grey gives half of D50: 0.4821, 0.5, 0.412455.
TEST(IccBuilders, IdentityLinearProfileMapsRgbToXyzOverD50) {
  IccProfileHandle profile;
  ASSERT_EQ(create_identity_linear_profile(&profile, 1, 1.0f), 0);
  LcmsProfileHandle xyz(cmsCreateXYZProfile());
  const auto red =
      color_test::transform_one(profile.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, {1, 0, 0});
  EXPECT_NEAR(red[0], 0.9642, 1e-4);
  EXPECT_NEAR(red[1], 0.0, 1e-4);
  EXPECT_NEAR(red[2], 0.0, 1e-4);
  const auto grey = color_test::transform_one(profile.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
                                              {0.5, 0.5, 0.5});
  EXPECT_NEAR(grey[0], 0.4821, 1e-4);
  EXPECT_NEAR(grey[1], 0.5, 1e-4);
  EXPECT_NEAR(grey[2], 0.412455, 1e-4);
}

// Checks the adaptation tag backwards: its inverse applied to D50 must return the white the
// profile started from, which fails if the matrix was stored transposed or in the wrong direction.
TEST(IccBuilders, InternalRgbChadCarriesTheAcesWhiteToD50) {
  IccProfileHandle profile;
  ASSERT_EQ(create_internal_rgb_profile_gamma(&profile, 0, 1.0f), 0);
  const std::vector<double> chad =
      chad_matrix(raw_tag(profile.get(), cmsSigChromaticAdaptationTag));
  ASSERT_EQ(chad.size(), 9u);
  float adaptation[9], inverse[9];
  // The tag is read as doubles while mat3_invert works on floats, hence the narrowing copy.
  for (int k = 0; k < 9; ++k) adaptation[k] = static_cast<float>(chad[k]);
  ASSERT_EQ(mat3_invert(adaptation, inverse), 1);
  const double d50[3] = {kD50X, kD50Y, kD50Z};
  const double aces[3] = {0.952646, 1.0, 1.008825};
  for (int r = 0; r < 3; ++r) {
    const double white =
        inverse[3 * r] * d50[0] + inverse[3 * r + 1] * d50[1] + inverse[3 * r + 2] * d50[2];
    EXPECT_NEAR(white, aces[r], 1e-4) << r;
  }
}

TEST(IccBuilders, CustomInputTextsFallBackIndependently) {
  struct Case {
    const char* description;
    const char* copyright;
    std::string expected_description;
    std::string expected_copyright;
  };
  const Case cases[] = {
      {nullptr, nullptr, "Custom Input", kProfileCopyright},
      {"Camera X", nullptr, "Camera X", kProfileCopyright},
      {nullptr, "Mine", "Custom Input", "Mine"},
  };
  for (const Case& c : cases) {
    IccProfileHandle profile;
    ASSERT_EQ(create_custom_input_profile(&profile, c.description, c.copyright, 0.64, 0.33, 0.30,
                                          0.60, 0.15, 0.06, 0.3127, 0.3290, 1.0),
              0);
    EXPECT_EQ(icc_profile_description(profile.get()), c.expected_description);
    EXPECT_EQ(color_test::copyright_text(profile.get()), c.expected_copyright);
  }
}

// Null curve records must give linear channels, and a given record must change the channel it is
// passed for. The black point is compared through its Y.
TEST(IccBuilders, GenericInputCurvesAndBlackPoint) {
  IccProfileHandle profile;
  const cmsCIEXYZ black = {0.001, 0.002, 0.003};
  ASSERT_EQ(
      create_generic_input_profile_with_curves(&profile, "Cam", nullptr, nullptr, nullptr, nullptr,
                                               kSrgbRed, kSrgbGreen, kSrgbBlue, kD50White, black),
      0);
  // Pointers returned by cmsReadTag belong to the open profile. They stop being valid when opened
  // is assigned again further down, so curve and bkpt must not be used after that.
  LcmsProfileHandle opened = icc_profile_open(profile.get(), nullptr);
  for (cmsTagSignature trc : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(opened.get(), trc));
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(cmsIsToneCurveLinear(curve));
  }
  const auto* bkpt =
      static_cast<const cmsCIEXYZ*>(cmsReadTag(opened.get(), cmsSigMediaBlackPointTag));
  ASSERT_NE(bkpt, nullptr);
  EXPECT_NEAR(bkpt->Y, 0.002, 1e-4);

  // A curve record gives that channel its own curve.
  CurveRecord squared;
  // Samples y = x² on 256 points: i = 128 gives 16384 * 65535 / 65025 = 16512, about 0.252. The
  // product needs 64 bits, since 255 * 255 * 65535 is above the 32-bit signed limit.
  for (int i = 0; i < 256; ++i)
    squared.entries.push_back(static_cast<uint16_t>(int64_t{i} * i * 65535 / (255 * 255)));
  ASSERT_EQ(create_generic_input_profile_with_curves(&profile, nullptr, nullptr, &squared, nullptr,
                                                     nullptr, kSrgbRed, kSrgbGreen, kSrgbBlue,
                                                     kD50White, kBlack),
            0);
  opened = icc_profile_open(profile.get(), nullptr);
  const auto* red = static_cast<const cmsToneCurve*>(cmsReadTag(opened.get(), cmsSigRedTRCTag));
  // Linear interpolation between 256 rounded samples stays well inside 0.01 of 0.5² = 0.25,
  // whereas a linear curve would give 0.5.
  EXPECT_NEAR(cmsEvalToneCurveFloat(red, 0.5f), 0.25f, 0.01f);
}

// A curve record of a single entry must be refused with -1. The output already holds a profile,
// and keeping the same pointer shows that failure neither clears nor replaces it.
TEST(IccBuilders, BadCurveRecordFailsWithoutTouchingOut) {
  CurveRecord too_short{{42}};
  IccProfileHandle sentinel;
  ASSERT_EQ(create_identity_linear_profile(&sentinel, 0, 1.0f), 0);
  const IccProfile* before = sentinel.get();
  EXPECT_EQ(create_generic_input_profile_with_curves(&sentinel, nullptr, nullptr, nullptr,
                                                     &too_short, nullptr, kSrgbRed, kSrgbGreen,
                                                     kSrgbBlue, kD50White, kBlack),
            -1);
  EXPECT_EQ(sentinel.get(), before);
}

// An empty text is treated like a null one: no tag is written, and the call still returns 1.
TEST(IccBuilders, DescriptionAndCopyrightSkipEmptyTexts) {
  struct Case {
    const char* description;
    const char* copyright;
    bool has_description;
    bool has_copyright;
  };
  const Case cases[] = {
      {"", "c", false, true},
      {nullptr, nullptr, false, false},
      {"d", "", true, false},
      {"d", "c", true, true},
  };
  for (const Case& c : cases) {
    // A placeholder starts without tags, so a tag found afterwards was written by the call being
    // tested.
    LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
    EXPECT_EQ(set_profile_description_and_copyright(profile.get(), c.description, c.copyright), 1);
    EXPECT_EQ(cmsIsTag(profile.get(), cmsSigProfileDescriptionTag) != 0, c.has_description);
    EXPECT_EQ(cmsIsTag(profile.get(), cmsSigCopyrightTag) != 0, c.has_copyright);
  }
}

TEST(IccBuilders, ColorSpaceProfilesAreIdentitiesWithTheirOwnTags) {
  IccProfileHandle lab, xyz;
  ASSERT_EQ(create_lab_v4_profile(&lab), 0);
  ASSERT_EQ(create_xyz_v4_profile(&xyz), 0);

  const std::vector<uint8_t> a2b = raw_tag(lab.get(), cmsSigAToB0Tag);
  ASSERT_EQ(a2b.size(), 84u);
  EXPECT_EQ(std::memcmp(a2b.data(), "mAB ", 4), 0);
  EXPECT_EQ(a2b[8], 3);
  EXPECT_EQ(a2b[9], 3);
  // Bytes 12 to 15 hold the big-endian offset of the B curves, and this is the lowest of them.
  EXPECT_EQ(a2b[15], 32);  // B curves at 32
  // A two-entry curve from 0 to 65535 is a straight line, so the stage leaves values as they are.
  EXPECT_EQ(std::memcmp(a2b.data() + 32, "curv\0\0\0\0\0\0\0\x02\0\0\xff\xff", 16), 0);
  const std::vector<uint8_t> b2a = raw_tag(xyz.get(), cmsSigBToA2Tag);
  ASSERT_EQ(b2a.size(), 84u);
  EXPECT_EQ(std::memcmp(b2a.data(), "mBA ", 4), 0);

  // The built-in Lab profile stands on the other side, so a colour that comes back unchanged shows
  // that the built profile adds nothing of its own.
  LcmsProfileHandle lab4(cmsCreateLab4Profile(nullptr));
  for (const std::array<double, 3>& colour :
       {std::array<double, 3>{50, 20, -30}, std::array<double, 3>{90, -60, 70}}) {
    const auto out =
        color_test::transform_one(lab.get(), TYPE_Lab_DBL, lab4.get(), TYPE_Lab_DBL, colour);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], colour[c], 0.02);
  }
  LcmsProfileHandle xyz_builtin(cmsCreateXYZProfile());
  const auto out = color_test::transform_one(xyz.get(), TYPE_XYZ_DBL, xyz_builtin.get(),
                                             TYPE_XYZ_DBL, {0.3, 0.4, 0.5});
  EXPECT_NEAR(out[0], 0.3, 1e-3);
  EXPECT_NEAR(out[1], 0.4, 1e-3);
  EXPECT_NEAR(out[2], 0.5, 1e-3);
}

}  // namespace
