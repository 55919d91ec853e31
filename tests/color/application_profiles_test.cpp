/*
 * Writes the application's ICC profiles into a scratch folder and reads them back in two ways: by
 * name through the profile catalogue and straight from the files. Colours are then sent through
 * the loaded profiles to XYZ with Little CMS and compared with known values, with the library's
 * own sRGB profile, or with one another. The writing has to come before the catalogue is asked,
 * and the catalogue's resources folder has to be the folder written to.
 */
#include "color/application_profiles.h"

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color/profiles_list.h"
#include "tests/color/profile_checks.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(ApplicationProfiles, WrittenWhereTheCatalogueAndTheApplicationLook) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(writeApplicationProfiles(dir.path()));

  QVProfilesList::Locations where;
  where.resources = dir.path();
  QVProfilesList list(where);
  // The comparison covers order as well as content, so an added, missing or moved profile fails
  // here.
  EXPECT_EQ(list.defaultOutputProfilesNameList(),
            (std::vector<std::string>{"Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)",
                                      "Ostravel Internal RGB (ACES with sRGB TRC)"}));
  EXPECT_NE(list.loadOutputProfile("Ostravel Internal RGB (ACES with sRGB TRC)"), nullptr);

  // File name on the left, the description stored inside the profile on the right; the two differ
  // and are checked separately.
  const char* basic[][2] = {{"sRGBColorSpace", "sRGB IEC61966-2.1"},
                            {"DisplayP3", "Display P3"},
                            {"AdobeRGB1998", "Adobe RGB (1998)"},
                            {"ProPhotoRGB", "ProPhoto RGB"}};
  for (const auto& [file, description] : basic) {
    IccProfileHandle profile =
        icc_profile_create_from_file(dir.path() / "BasicProfiles" / (std::string(file) + ".icc"));
    ASSERT_NE(profile, nullptr) << file;
    EXPECT_EQ(icc_profile_description(profile.get()), description);
    // The ICC header packs the version into the top bytes: 0x04300000 is version 4.3.
    EXPECT_EQ(icc_profile_header(profile.get()).version, 0x04300000u);
    // The ID in the header is worked out again from the profile's bytes, so a profile altered
    // after its ID was set would fail.
    EXPECT_EQ(icc_profile_header(profile.get()).profile_id,
              color_test::expected_profile_id(icc_profile_bytes(profile.get())));
  }
}

TEST(ApplicationProfiles, SrgbHasTheSrgbColorantsAndCurve) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(writeApplicationProfiles(dir.path()));
  IccProfileHandle srgb =
      icc_profile_create_from_file(dir.path() / "BasicProfiles" / "sRGBColorSpace.icc");
  ASSERT_NE(srgb, nullptr);
  LcmsProfileHandle xyz(cmsCreateXYZProfile());
  const auto red =
      color_test::transform_one(srgb.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, {1, 0, 0});
  // sRGB red adapted to D50, the white of the profile connection space, not the D65 figures.
  EXPECT_NEAR(red[0], 0.4361, 2e-4);
  EXPECT_NEAR(red[1], 0.2225, 2e-4);
  EXPECT_NEAR(red[2], 0.0139, 2e-4);

  // Agrees with Little CMS's own sRGB on the whole curve.
  LcmsProfileHandle builtin(cmsCreate_sRGBProfile());
  // The three channels get different values, so swapped channels would show. At 0.02 the first two
  // lie on the straight part of the curve.
  for (double v : {0.02, 0.2, 0.5, 0.9}) {
    const auto ours = color_test::transform_one(srgb.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
                                                {v, v * 0.5, 1 - v});
    LcmsTransformHandle reference(cmsCreateTransform(builtin.get(), TYPE_RGB_DBL, xyz.get(),
                                                     TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_NOCACHE));
    const double in[3] = {v, v * 0.5, 1 - v};
    double expected[3];
    cmsDoTransform(reference.get(), in, expected, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours[c], expected[c], 2e-4) << v;
  }
}

TEST(ApplicationProfiles, RawInputProfilesLoadByNameAndReadTheCameraModel) {
  test_support::ScratchDir dir;
  // A typical camera that sees like linear sRGB once white-balanced.
  ASSERT_TRUE(writeRawInputProfiles(dir.path(), {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  QVProfilesList::Locations where;
  where.resources = dir.path();
  QVProfilesList list(where);
  // The two generic profiles come first, then three sizes with four gammas each, 14 names in all.
  std::vector<std::string> expected = {"Generic RAW", "Generic RAW Ext Gamut"};
  for (const char* size : {"Medium", "Small", "Wide"})
    for (const char* gamma : {"1.0", "1.4", "1.8", "2.2"})
      expected.push_back(std::string("RAW ") + size + " Gamut - Gamma " + gamma);
  EXPECT_EQ(list.defaultInputProfilesNameList(), expected);

  LcmsProfileHandle xyz(cmsCreateXYZProfile());
  // A profile that does not load is recorded as a failure and answers zeros, so the remaining
  // checks run without a null handle.
  const auto to_xyz = [&](const std::string& name, std::array<double, 3> rgb) {
    IccProfileHandle profile = list.loadInputProfile(name);
    EXPECT_NE(profile, nullptr) << name;
    if (!profile) return std::array<double, 3>{};
    return color_test::transform_one(profile.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, rgb);
  };
  const auto red = to_xyz("Generic RAW", {1, 0, 0});
  EXPECT_NEAR(red[0], 0.4361, 1e-3);
  EXPECT_NEAR(red[1], 0.2225, 1e-3);
  EXPECT_NEAR(red[2], 0.0139, 1e-3);
  const auto white = to_xyz("Generic RAW", {1, 1, 1});
  // Equal camera values must land on the D50 white, X 0.9642, Y 1, Z 0.8249.
  EXPECT_NEAR(white[0], 0.9642, 1e-3);
  EXPECT_NEAR(white[1], 1.0, 1e-3);
  EXPECT_NEAR(white[2], 0.8249, 1e-3);

  // The gamut sizes keep red's luminance (under D65: the adaptation to D50 moves it a little)
  // and move its chromaticity along the line from white.
  const auto x_of = [](const std::array<double, 3>& v) { return v[0] / (v[0] + v[1] + v[2]); };
  const auto small = to_xyz("RAW Small Gamut - Gamma 1.0", {1, 0, 0});
  const auto medium = to_xyz("RAW Medium Gamut - Gamma 1.0", {1, 0, 0});
  const auto extended = to_xyz("Generic RAW Ext Gamut", {1, 0, 0});
  const auto wide = to_xyz("RAW Wide Gamut - Gamma 1.0", {1, 0, 0});
  for (const auto& v : {small, medium, extended, wide}) EXPECT_NEAR(v[1], red[1], 3e-3);
  // Medium is the unscaled gamut: its red has the same chromaticity as the generic profile's.
  EXPECT_NEAR(x_of(medium), x_of(red), 1e-4);
  EXPECT_LT(x_of(small), x_of(medium));
  EXPECT_LT(x_of(medium), x_of(extended));
  EXPECT_LT(x_of(extended), x_of(wide));

  const auto grey = to_xyz("RAW Medium Gamut - Gamma 2.2", {0.5, 0.5, 0.5});
  // With the gamut keeping white at Y = 1, a grey shows the curve alone: 0.5 to the power 2.2 is
  // about 0.218.
  EXPECT_NEAR(grey[1], std::pow(0.5, 2.2), 1e-3);
}

TEST(ApplicationProfiles, AFolderThatCannotBeMadeIsAFailure) {
  test_support::ScratchDir dir;
  // A regular file stands where the folder would have to go, so creating folders below it fails
  // whatever the user's rights.
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(writeApplicationProfiles(dir.path() / "file"));
  EXPECT_FALSE(writeRawInputProfiles(dir.path() / "file", {1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
