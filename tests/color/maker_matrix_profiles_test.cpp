#include "color/maker_matrix_profiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/icc/lcms_handles.h"
#include "platform/imaging/matrix3.h"
#include "rawdecoder/record/image_info.h"
#include "tests/color/profile_checks.h"

namespace {

using Matrix = std::array<double, 9>;
using Xyz = std::array<double, 3>;

constexpr Xyz kD50WhiteXyz = {0.9642, 1.0, 0.82491};
constexpr Xyz kD65WhiteXyz = {0.9505, 1.0, 1.0891};

// RGB to XYZ of the spaces the camera matrices map into, as the cameras' notes define them.
constexpr Matrix kOlympusSrgb = {0.412424,  0.357579,  0.180464, 0.212656, 0.715158,
                                 0.0721856, 0.0193324, 0.119193, 0.950444};
constexpr Matrix kOlympusAdobe = {0.5767,    0.185556,  0.188212,  0.297361, 0.627355,
                                  0.0752847, 0.0270328, 0.0706879, 0.991248};
constexpr Matrix kSamsungSrgb = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                 0.0722, 0.0193, 0.1192, 0.9502};

// A camera matrix with a strong diagonal, in steps of 1/256 as the notes store them.
constexpr std::array<float, 9> kCamera = {1.5f,   -0.375f, -0.125f, -0.25f, 1.5f,
                                          -0.25f, 0.0625f, -0.5f,   1.4375f};

Matrix times(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k)
        out[size_t(r * 3 + c)] += a[size_t(r * 3 + k)] * b[size_t(k * 3 + c)];
    }
  }
  return out;
}

Xyz apply(const Matrix& m, const Xyz& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Matrix diagonal(const Xyz& d) { return {d[0], 0, 0, 0, d[1], 0, 0, 0, d[2]}; }

Xyz ratio(const Xyz& a, const Xyz& b) { return {a[0] / b[0], a[1] / b[1], a[2] / b[2]}; }

Matrix camera() {
  Matrix m{};
  for (size_t i = 0; i < 9; ++i) m[i] = kCamera[i];
  return m;
}

// The matrix scaled (XYZ scaling) or adapted (CAT02, whose own tests are the matrix
// helpers') so that camera white lands on D50.
Matrix white_onto_d50(const Matrix& m, bool cat02) {
  const Xyz white = apply(m, {1, 1, 1});
  if (!cat02) return times(diagonal(ratio(kD50WhiteXyz, white)), m);
  float adapt[9];
  mat3_chromatic_adaptation(kAdaptationCat02, adapt, float(white[0]), float(white[1]),
                            float(white[2]), float(kD50WhiteXyz[0]), float(kD50WhiteXyz[1]),
                            float(kD50WhiteXyz[2]));
  Matrix a{};
  for (size_t i = 0; i < 9; ++i) a[i] = adapt[i];
  return times(a, m);
}

// Where the profile takes camera RGB in the D50 connection space.
Xyz through(const IccProfile* profile, const Xyz& rgb) {
  const LcmsProfileHandle xyz(cmsCreateXYZProfile());
  const std::array<double, 3> out =
      color_test::transform_one(profile, TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, rgb);
  return {out[0], out[1], out[2]};
}

// Camera red of a D65-white profile: the matrix's first column, taken to D50 as Little CMS
// adapts a white other than D50.
Xyz d65_red_in_d50(const Matrix& to_xyz) {
  const cmsCIEXYZ red = {to_xyz[0], to_xyz[3], to_xyz[6]};
  const cmsCIEXYZ d65 = {kD65WhiteXyz[0], kD65WhiteXyz[1], kD65WhiteXyz[2]};
  cmsCIEXYZ adapted{};
  cmsAdaptToIlluminant(&adapted, &d65, cmsD50_XYZ(), &red);
  return {adapted.X, adapted.Y, adapted.Z};
}

struct ProfileCase {
  std::string name;
  MakerMatrixProfile kind;
  bool adobe_rgb;
  const char* model;
  int slot;  // 1 or 2: embedded_icc_profile1 or 2
  const char* description;
  Xyz red;  // where camera red lands
  bool white_on_d50;
};

Xyz column0(const Matrix& m) { return {m[0], m[3], m[6]}; }

const Matrix kOlympusAdapted = white_onto_d50(
    times(times(diagonal(ratio(kD50WhiteXyz, {0.950467, 0.9999996, 1.0889694})), kOlympusSrgb),
          camera()),
    false);
const Matrix kOlympusAdaptedAdobe = white_onto_d50(
    times(times(diagonal(ratio(kD50WhiteXyz, {0.9504679, 1.0000007, 1.0889688})), kOlympusAdobe),
          camera()),
    false);

const ProfileCase kCases[] = {
    {"OlympusRawSrgb", MakerMatrixProfile::kOlympusRaw, false, "E-M5", 1, "Olympus RAW Profile",
     d65_red_in_d50(times(kOlympusSrgb, camera())), false},
    {"OlympusRawInfoAdobe", MakerMatrixProfile::kOlympusRawInfo, true, "E-M5", 1,
     "Olympus RAW Profile", d65_red_in_d50(times(kOlympusAdobe, camera())), false},
    {"OlympusUnadapted", MakerMatrixProfile::kOlympusUnadapted, true, "E-M5", 1,
     "Olympus ORF Profile 1A", d65_red_in_d50(times(kOlympusAdobe, camera())), false},
    {"OlympusAdaptedNewBody", MakerMatrixProfile::kOlympusAdapted, false, "E-M1MarkII", 1,
     "Olympus ORF Profile 1", column0(kOlympusAdapted), true},
    {"OlympusAdaptedOldBodyAdobe", MakerMatrixProfile::kOlympusAdapted, true, "E-620", 2,
     "Olympus ORF Profile 2", column0(kOlympusAdaptedAdobe), true},
    {"SamsungColour", MakerMatrixProfile::kSamsungColour, false, "NX1", 1, "Samsung Color 1",
     column0(white_onto_d50(times(kSamsungSrgb, camera()), true)), true},
};

class MakerMatrixProfiles : public ::testing::TestWithParam<ProfileCase> {};

// Each kept matrix becomes a linear input profile in its slot, which Little CMS opens; camera
// red lands where the matrix says, and the adapted ones take camera white onto D50.
TEST_P(MakerMatrixProfiles, OpenInLittleCmsWithCameraRedWhereTheMatrixSays) {
  const ProfileCase& c = GetParam();
  _QVImageInfo info{};
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s", c.model);
  MakerColourMatrix& kept = info.colour.maker_colour_matrices[size_t(c.kind)];
  kept.present = true;
  kept.adobe_rgb = c.adobe_rgb;
  std::copy(kCamera.begin(), kCamera.end(), kept.m);
  buildMakerMatrixProfiles(&info);
  const IccProfile* profile =
      c.slot == 1 ? info.colour.embedded_icc_profile1 : info.colour.embedded_icc_profile2;
  const IccProfile* other =
      c.slot == 1 ? info.colour.embedded_icc_profile2 : info.colour.embedded_icc_profile1;
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(icc_profile_description(profile), std::optional<std::string>(c.description));
  EXPECT_EQ(icc_profile_header(profile).device_class, uint32_t(cmsSigInputClass));
  const Xyz red = through(profile, {1, 0, 0});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(red[size_t(k)], c.red[size_t(k)], 0.002) << k;
  if (c.white_on_d50) {
    const Xyz white = through(profile, {1, 1, 1});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(white[size_t(k)], kD50WhiteXyz[size_t(k)], 0.002) << k;
  }
  release_image_info(&info);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MakerMatrixProfiles, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Profiles replace each other in the order the notes give them: the Raw Info matrix's profile
// stands over the main note's. A matrix with no white (all zero) gives no profile and leaves
// the slot as it was.
TEST(MakerMatrixProfiles, LaterMatricesReplaceEarlierOnesAndBrokenOnesLeaveTheSlot) {
  _QVImageInfo info{};
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "E-M5");
  MakerColourMatrix& main =
      info.colour.maker_colour_matrices[size_t(MakerMatrixProfile::kOlympusRaw)];
  MakerColourMatrix& raw =
      info.colour.maker_colour_matrices[size_t(MakerMatrixProfile::kOlympusRawInfo)];
  main.present = raw.present = true;
  std::copy(kCamera.begin(), kCamera.end(), main.m);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(std::begin(identity), std::end(identity), raw.m);
  MakerColourMatrix& broken =
      info.colour.maker_colour_matrices[size_t(MakerMatrixProfile::kSamsungColour)];
  broken.present = true;
  buildMakerMatrixProfiles(&info);
  ASSERT_NE(info.colour.embedded_icc_profile1, nullptr);
  const Xyz red = through(info.colour.embedded_icc_profile1, {1, 0, 0});
  const Xyz expected = d65_red_in_d50(kOlympusSrgb);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(red[size_t(k)], expected[size_t(k)], 0.002) << k;
  EXPECT_EQ(icc_profile_description(info.colour.embedded_icc_profile1),
            std::optional<std::string>("Olympus RAW Profile"));
  release_image_info(&info);
}

}  // namespace
