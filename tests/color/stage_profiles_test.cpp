/*
 * Checks the creators of colour-stage profiles in two ways: by reading header fields and raw table
 * cells from the profile itself, and by sending encoded pixels through Little CMS, in both cases
 * against numbers worked out in the test. Lab values are 16-bit codes in which L* 100 is 65535 and
 * a* or b* runs from -128 at 0 to 127 at 65535. A table test sets its parameters with clut(), gets
 * the raw tag from clut_table() and picks cells with clut_entry(). The tests share no state, so
 * their order is free.
 */
#include "color/stage_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "color/lut_tags.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/color/profile_checks.h"

namespace {

using color_test::raw_tag;
using color_test::through_abstract;

// The code of a* or b* is (value + 128) * 257, so 0 lands on 128 * 257 = 32896 and not on the
// middle code 32768.
constexpr uint16_t kNeutral = 32896;  // a* or b* = 0

uint16_t lab_l(double l) { return encodeLabLightness(l); }

// Evenly spaced entries from 0 to 65535 * scale, rounded to the nearest code. The count must be at
// least 2 because the step divides by count - 1; ramp(4096, 0.5) ends at lround(32767.5) = 32768.
CurveRecord ramp(int count, double scale = 1.0) {
  CurveRecord curve;
  for (int k = 0; k < count; ++k) {
    curve.entries.push_back(static_cast<uint16_t>(std::lround(k * 65535.0 * scale / (count - 1))));
  }
  return curve;
}

// The output entry of table cell (l, a, b) of a raw lutAtoB tag with a table.
std::array<uint16_t, 3> clut_entry(const std::vector<uint8_t>& tag, int n, int l, int a, int b) {
  // Cells start at byte 124, take three big-endian 16-bit values each, and run with b fastest and
  // l slowest. For n = 9 the cell (0, 1, 2) is number 11, at byte 124 + 66 = 190.
  const size_t at = 124 + 6 * ((static_cast<size_t>(l) * n + a) * n + b);
  std::array<uint16_t, 3> out;
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<uint16_t>((tag[at + 2 * c] << 8) | tag[at + 2 * c + 1]);
  return out;
}

double decode_ab(uint16_t v) { return v / 257.0 - 128; }

// The a* or b* of grid index i of an n-point table: the decoded 16-bit grid position.
double grid_ab(int i, int n) { return i * 255.0 / (n - 1) - 128; }

void expect_common_abstract_header(const IccProfile* profile, const char* description) {
  const IccProfileHeader header = icc_profile_header(profile);
  EXPECT_EQ(header.device_class, static_cast<uint32_t>(cmsSigAbstractClass));
  EXPECT_EQ(header.color_space, static_cast<uint32_t>(cmsSigLabData));
  EXPECT_EQ(header.pcs, static_cast<uint32_t>(cmsSigLabData));
  EXPECT_EQ(header.version, 0x04300000u);
  EXPECT_EQ(header.flags, 0x20000u);
  EXPECT_EQ(header.profile_id, color_test::expected_profile_id(icc_profile_bytes(profile)));
  EXPECT_EQ(icc_profile_description(profile), description);
  EXPECT_EQ(color_test::chad_matrix(raw_tag(profile, cmsSigChromaticAdaptationTag)),
            (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(StageProfiles, GrayscaleRemovesOrReplacesColour) {
  struct Case {
    float hue, chroma;
    uint16_t a, b;
  };
  // The expected tint is the point at the given hue angle and chroma. Hue 90 with chroma 20 gives
  // b* = 20, hence (20 + 128) * 257 = 38036; hue 180 with chroma 200 gives a* = -200, which is
  // held at -128 and so at code 0.
  const Case cases[] = {
      {0, 0, kNeutral, kNeutral}, {90, 20, kNeutral, 38036}, {180, 200, 0, kNeutral}};
  for (const Case& c : cases) {
    IccProfileHandle profile;
    ASSERT_EQ(create_lab_grayscale_abstract_profile(&profile, c.hue, c.chroma), 0);
    expect_common_abstract_header(profile.get(), "Lab Grayscale Abstract Profile");
    for (const std::array<uint16_t, 3>& in : {std::array<uint16_t, 3>{lab_l(30), 40000, 20000},
                                              {lab_l(75), 10000, 50000},
                                              {lab_l(100), kNeutral, kNeutral}}) {
      const auto out = through_abstract(profile.get(), in);
      EXPECT_NEAR(out[0], in[0], 1) << c.chroma;
      EXPECT_NEAR(out[1], c.a, 1) << c.chroma;
      EXPECT_NEAR(out[2], c.b, 1) << c.chroma;
    }
  }
}

TEST(StageProfiles, DeviceLinkCurvesApplyOneCurvePerChannel) {
  const CurveRecord identity = ramp(4096);
  const CurveRecord half = ramp(4096, 0.5);
  CurveRecord inverse;
  for (int k = 4095; k >= 0; --k) inverse.entries.push_back(identity.entries[k]);
  IccProfileHandle link;
  ASSERT_EQ(create_devlink_curves_profile(&link, &identity, &half, &inverse), 0);
  const IccProfileHeader header = icc_profile_header(link.get());
  EXPECT_EQ(header.device_class, static_cast<uint32_t>(cmsSigLinkClass));
  EXPECT_EQ(header.version, 0x04300000u);
  EXPECT_EQ(icc_profile_description(link.get()), "DevLink Curves Profile");
  EXPECT_FALSE(raw_tag(link.get(), cmsSigAToB2Tag).empty());

  LcmsProfileHandle opened = icc_profile_open(link.get(), nullptr);
  // A device link holds both ends of the conversion, so the transform takes it alone, with a null
  // output profile.
  LcmsTransformHandle transform(cmsCreateTransform(opened.get(), TYPE_RGB_16, nullptr, TYPE_RGB_16,
                                                   INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  ASSERT_NE(transform, nullptr);
  const uint16_t in[3] = {20000, 40000, 10000};
  uint16_t out[3];
  cmsDoTransform(transform.get(), in, out, 1);
  // Each channel shows its own curve: 20000 is kept, 40000 is halved, and 10000 is mirrored to
  // 65535 - 10000 = 55535.
  EXPECT_NEAR(out[0], 20000, 2);
  EXPECT_NEAR(out[1], 20000, 2);
  EXPECT_NEAR(out[2], 55535, 2);

  EXPECT_EQ(create_devlink_curves_profile(&link, &identity, nullptr, &identity), -1);
}

TEST(StageProfiles, LabCurvesActOnTheEncodedChannels) {
  const CurveRecord identity = ramp(4096);
  CurveRecord inverse;
  for (int k = 4095; k >= 0; --k) inverse.entries.push_back(identity.entries[k]);
  IccProfileHandle profile;
  ASSERT_EQ(create_lab_curves_profile(&profile, &inverse, &identity, &identity), 0);
  expect_common_abstract_header(profile.get(), "Lab Curves Profile");
  const auto out = through_abstract(profile.get(), {lab_l(30), 40000, 20000});
  // The mirrored curve acts on the encoded value, and 65535 minus the code of L* 30 is, within
  // rounding, the code of L* 70.
  EXPECT_NEAR(out[0], lab_l(70), 16);
  EXPECT_NEAR(out[1], 40000, 16);
  EXPECT_NEAR(out[2], 20000, 16);

  const CurveRecord single{{7}};
  EXPECT_EQ(create_lab_curves_profile(&profile, &single, &identity, &identity), -1);
}

TEST(StageProfiles, ChromaCurveMapsChromaAndKeepsHue) {
  for (double scale : {1.0, 0.5}) {
    const CurveRecord curve = ramp(4096, scale);
    IccProfileHandle profile;
    ASSERT_EQ(create_lab_chroma_curve_profile(&profile, &curve), 0);
    expect_common_abstract_header(profile.get(), "Lab Chroma Curve Profile");
    const std::vector<uint8_t> tag = raw_tag(profile.get(), cmsSigAToB0Tag);
    ASSERT_EQ(tag.size(), 6u * 33 * 33 * 33 + 126);
    // The largest chroma is at the corner a* = b* = -128, about 181.02. Spread over 4095 intervals
    // that is about 0.044 per entry, which sets the tolerance below.
    const double index_step = 128 * std::sqrt(2.0) / 4095;  // chroma per curve entry
    for (int l : {0, 16, 32}) {
      for (int a = 0; a < 33; a += 4) {
        for (int b = 0; b < 33; b += 3) {
          const double ga = grid_ab(a, 33), gb = grid_ab(b, 33);
          const auto e = clut_entry(tag, 33, l, a, b);
          EXPECT_EQ(e[0], lab_l(l * 100.0 / 32));
          const double oa = decode_ab(e[1]), ob = decode_ab(e[2]);
          const double chroma_in = std::hypot(ga, gb);
          // Values past the encodable range are clipped, which shortens the chroma, so those cells
          // are left out. At scale 1.0 this drops a = 0 (-128) and a = 32 (127); at 0.5 no
          // component exceeds 64 and all visited cells count.
          if (std::max(std::abs(ga * scale), std::abs(gb * scale)) < 127) {
            EXPECT_NEAR(std::hypot(oa, ob), chroma_in * scale, index_step + 0.01)
                << ga << " " << gb;
          }
          // Close to neutral, rounding to 16 bits swings the angle more, and a clipped component
          // bends the hue, so neither is compared.
          if (chroma_in > 8 && std::abs(oa) < 127 && std::abs(ob) < 127) {
            EXPECT_NEAR(std::atan2(ob, oa), std::atan2(gb, ga), 0.01);
          }
        }
      }
    }
  }
}

LabClutParameters clut(int n) {
  LabClutParameters p;
  p.gridPoints = n;
  return p;
}

// Creates the profile, checks its header and hands back the raw AToB0 tag. ASSERT macros return
// void and cannot be used in a function with a result, so a failed creation is recorded by EXPECT
// and answered with an empty vector.
std::vector<uint8_t> clut_table(const LabClutParameters& p) {
  IccProfileHandle profile;
  EXPECT_EQ(create_lab_clut_abstract_profile(&profile, p), 0);
  if (profile == nullptr) return {};
  expect_common_abstract_header(profile.get(), "Lab CLUT Abstract Profile");
  return raw_tag(profile.get(), cmsSigAToB0Tag);
}

TEST(StageProfiles, ClutToneOffKeepsLightnessAndEncodesTheGridEnds) {
  LabClutParameters p = clut(17);
  p.saturation = 20;  // a colour step, no tone step
  const std::vector<uint8_t> tag = clut_table(p);
  ASSERT_EQ(tag.size(), 6u * 17 * 17 * 17 + 126);
  for (int l = 0; l < 17; ++l) EXPECT_EQ(clut_entry(tag, 17, l, 3, 9)[0], lab_l(l * 100.0 / 16));
  EXPECT_EQ(clut_entry(tag, 17, 16, 0, 0)[0], 65535);

  const std::vector<uint8_t> plain = clut_table(clut(9));
  const auto last = clut_entry(plain, 9, 8, 8, 8);
  EXPECT_EQ(last, (std::array<uint16_t, 3>{65535, 65535, 65535}));
  // With no adjustment every cell holds its own grid position.
  for (const auto [l, a, b] : {std::array<int, 3>{0, 4, 4}, {3, 1, 7}, {8, 0, 5}}) {
    // Positions are spread over the full 0 to 65535, so grid index 4 of 9 holds 32768, about a* =
    // -0.5, and not the neutral code 32896.
    const auto grid = [](int i) { return static_cast<uint16_t>(std::lround(i * 65535.0 / 8)); };
    EXPECT_EQ(clut_entry(plain, 9, l, a, b), (std::array<uint16_t, 3>{grid(l), grid(a), grid(b)}));
  }
}

TEST(StageProfiles, ClutSigmoidContrastFixesBlackMidAndWhite) {
  LabClutParameters p = clut(65);
  p.contrastType = 1;
  p.contrast = 30;
  const std::vector<uint8_t> tag = clut_table(p);
  EXPECT_EQ(clut_entry(tag, 65, 0, 32, 32)[0], 0);
  EXPECT_NEAR(clut_entry(tag, 65, 32, 32, 32)[0], lab_l(50), 1);
  EXPECT_EQ(clut_entry(tag, 65, 64, 32, 32)[0], 65535);
  // Contrast darkens the quarter tones and brightens the three-quarter tones.
  EXPECT_LT(clut_entry(tag, 65, 16, 32, 32)[0], lab_l(25));
  EXPECT_GT(clut_entry(tag, 65, 48, 32, 32)[0], lab_l(75));
  EXPECT_EQ(clut_entry(tag, 65, 16, 10, 50)[1], encodeLabAb(grid_ab(10, 65)));

  // The same through Little CMS.
  IccProfileHandle profile;
  ASSERT_EQ(create_lab_clut_abstract_profile(&profile, p), 0);
  // Neutrals stay exactly neutral: the table's grid matches the encoding it is looked up in.
  for (double l : {12.0, 50.0, 81.0}) {
    // Neutral falls between grid points: 32896 * 64 / 65535 is about 32.125, and interpolating
    // from a* = -0.5 at index 32 to about 3.48 at index 33 gives 0 again.
    const auto grey = through_abstract(profile.get(), {lab_l(l), kNeutral, kNeutral});
    EXPECT_EQ(grey[1], kNeutral) << l;
    EXPECT_EQ(grey[2], kNeutral) << l;
  }
  const auto mid = through_abstract(profile.get(), {lab_l(50), kNeutral, kNeutral});
  EXPECT_NEAR(mid[0], lab_l(50), 2);
  const auto dark = through_abstract(profile.get(), {lab_l(25), kNeutral, kNeutral});
  EXPECT_LT(dark[0], lab_l(25) - 300);
}

TEST(StageProfiles, ClutCiecamHueRotationKeepsLightness) {
  LabClutParameters p = clut(33);
  p.saturationType = 3;
  p.hue = 30;
  const std::vector<uint8_t> tag = clut_table(p);

  cmsViewingConditions conditions{};
  // The expected colour comes from Little CMS's own CIECAM02 on a 0 to 100 XYZ scale. cmsD50_XYZ()
  // has Y = 1, so the white point and the colours below are multiplied by 100, and the result is
  // divided by it again.
  conditions.whitePoint = {cmsD50_XYZ()->X * 100, cmsD50_XYZ()->Y * 100, cmsD50_XYZ()->Z * 100};
  conditions.Yb = 4;
  conditions.La = 20;
  conditions.surround = AVG_SURROUND;
  conditions.D_value = 1.0;
  LcmsCiecam02Handle model(cmsCIECAM02Init(nullptr, &conditions));
  for (const auto [l, a, b] : {std::array<int, 3>{16, 20, 12}, {24, 10, 17}, {8, 16, 22}}) {
    const auto e = clut_entry(tag, 33, l, a, b);
    const double lightness = l * 100.0 / 32;
    // The rotated colour has a lightness of its own, but the table keeps that of the grid, so only
    // a* and b* are compared with the model further down.
    EXPECT_EQ(e[0], lab_l(lightness));
    const cmsCIELab lab = {lightness, grid_ab(a, 33), grid_ab(b, 33)};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    for (double* c : {&xyz.X, &xyz.Y, &xyz.Z}) *c = *c < 0 ? 0 : (*c > 1 ? 100 : *c * 100);
    cmsJCh jch;
    cmsCIECAM02Forward(model.get(), &xyz, &jch);
    jch.h += 30;
    cmsCIECAM02Reverse(model.get(), &jch, &xyz);
    // Colours turned out of the XYZ range are clipped to it.
    for (double* c : {&xyz.X, &xyz.Y, &xyz.Z}) *c = std::clamp(*c / 100, 0.0, 1.0);
    cmsCIELab rotated;
    cmsXYZ2Lab(cmsD50_XYZ(), &rotated, &xyz);
    EXPECT_NEAR(decode_ab(e[1]), rotated.a, 0.05) << l << " " << a << " " << b;
    EXPECT_NEAR(decode_ab(e[2]), rotated.b, 0.05) << l << " " << a << " " << b;
  }
}

TEST(StageProfiles, ClutHsvVariantRotatesHueAndRemovesColourAtMinusHundred) {
  LabClutParameters rotate = clut(17);
  rotate.saturationType = 1;
  rotate.hue = 90;
  const std::vector<uint8_t> turned = clut_table(rotate);
  LabClutParameters grey = clut(17);
  grey.saturationType = 0;
  grey.saturation = -100;
  const std::vector<uint8_t> greyed = clut_table(grey);
  for (const auto [l, a, b] : {std::array<int, 3>{5, 6, 9}, {12, 10, 3}, {16, 8, 13}}) {
    const double ga = grid_ab(a, 17), gb = grid_ab(b, 17);
    const auto t = clut_entry(turned, 17, l, a, b);
    // A quarter turn sends (a, b) to (-b, a): the cell with a = 6 and b = 9 is about (-32.4, 15.4)
    // and must become (-15.4, -32.4).
    EXPECT_NEAR(decode_ab(t[1]), -gb, 0.01);
    EXPECT_NEAR(decode_ab(t[2]), ga, 0.01);
    const auto g = clut_entry(greyed, 17, l, a, b);
    EXPECT_EQ(g[0], lab_l(l * 100.0 / 16));
    // The result is the exact neutral code although no position on the 17-point grid holds it:
    // index 8 is a* = -0.5.
    EXPECT_EQ(g[1], kNeutral);
    EXPECT_EQ(g[2], kNeutral);
  }
}

TEST(StageProfiles, ClutMonotoneKeepsATenthAndAddsTheToningColour) {
  LabClutParameters p = clut(9);
  p.toningType = 1;
  p.toningSaturation1 = 1;
  p.toningHue1 = 60;
  const std::vector<uint8_t> tag = clut_table(p);
  for (const auto [l, a, b] : {std::array<int, 3>{4, 6, 2}, {8, 0, 8}, {2, 4, 4}}) {
    const double lightness = l * 12.5, ga = grid_ab(a, 9), gb = grid_ab(b, 9);
    // The radius is held between 16 and 128 except at exact neutral. Cell (2, 4, 4) sits at a* =
    // b* = -0.5, a radius of about 0.71, and so counts as 16.
    const double r = (ga == 0 && gb == 0) ? 0 : std::clamp(std::hypot(ga, gb), 16.0, 128.0);
    const double e = (0.25 * r + 75) * (0.99 * std::pow(lightness / 100, 0.3333) + 0.01);
    // Cell (4, 6, 2) is L* 50, a* 63.25, b* -64.25. There r is about 90.2 and e about 77.6, so a*
    // becomes about 6.3 + 34.9 = 41.3 and b* about -6.4 + 60.5 = 54.1.
    const auto entry = clut_entry(tag, 9, l, a, b);
    const double expected_a =
        std::clamp(0.1 * ga + 0.9 * e * std::cos(60 * M_PI / 180), -128.0, 127.0);
    const double expected_b =
        std::clamp(0.1 * gb + 0.9 * e * std::sin(60 * M_PI / 180), -128.0, 127.0);
    EXPECT_NEAR(decode_ab(entry[1]), expected_a, 0.01);
    EXPECT_NEAR(decode_ab(entry[2]), expected_b, 0.01);
  }
}

TEST(StageProfiles, ClutTableIsTheSameOnOneAndEightProcessors) {
  LabClutParameters p = clut(49);
  p.contrastType = 2;
  p.contrast = -25;
  p.brightnessMidtones = 10;
  p.saturationType = 2;
  p.saturation = 35;
  p.hue = -20;
  p.toningType = 2;
  p.toningHue1 = 210;
  p.toningSaturation1 = 0.4f;
  p.toningHue2 = 45;
  p.toningSaturation2 = 0.6f;
  p.splitBalance1 = 120;
  p.splitBalance2 = 130;
  p.splitBalanceFactor = 0.5f;
  p.tintMidtones = 5;
  std::vector<uint8_t> one, eight;
  {
    // The processor count is overridden for the life of this object, so each table must be built
    // inside its own block.
    dispatch::ScopedCpuCount cpus(1);
    one = clut_table(p);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    eight = clut_table(p);
  }
  // Two failed creations would give two empty vectors that compare equal, so emptiness is ruled
  // out first.
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one, eight);
}

TEST(StageProfiles, ClutRejectsGridSizesOutsideTheLimits) {
  IccProfileHandle profile;
  for (int n : {-1, 0, 1, kLabClutMaxGridPoints + 1}) {
    EXPECT_EQ(create_lab_clut_abstract_profile(&profile, clut(n)), -1) << n;
    EXPECT_EQ(profile, nullptr);
  }
}

}  // namespace
