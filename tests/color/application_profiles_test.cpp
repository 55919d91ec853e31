#include "color/application_profiles.h"

#include <fstream>

#include <gtest/gtest.h>

#include "color/profiles_list.h"
#include "tests/color/profile_checks.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(ApplicationProfiles, WrittenWhereTheCatalogueAndTheApplicationLook) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(write_application_profiles(dir.path()));

  QVProfilesList::Locations where;
  where.resources = dir.path();
  QVProfilesList list(where);
  EXPECT_EQ(list.defaultOutputProfilesNameList(),
            (std::vector<std::string>{"Lightroom-like (ProPhoto with sRGB TRC aka MelissaRGB)",
                                      "Ostravel Internal RGB (ACES with sRGB TRC)"}));
  EXPECT_NE(list.loadOutputProfile("Ostravel Internal RGB (ACES with sRGB TRC)"), nullptr);

  const char* basic[][2] = {{"sRGBColorSpace", "sRGB IEC61966-2.1"},
                            {"DisplayP3", "Display P3"},
                            {"AdobeRGB1998", "Adobe RGB (1998)"},
                            {"ProPhotoRGB", "ProPhoto RGB"}};
  for (const auto& [file, description] : basic) {
    IccProfileHandle profile =
        icc_profile_create_from_file(dir.path() / "BasicProfiles" / (std::string(file) + ".icc"));
    ASSERT_NE(profile, nullptr) << file;
    EXPECT_EQ(icc_profile_description(profile.get()), description);
    EXPECT_EQ(icc_profile_header(profile.get()).version, 0x04300000u);
    EXPECT_EQ(icc_profile_header(profile.get()).profile_id,
              color_test::expected_profile_id(icc_profile_bytes(profile.get())));
  }
}

TEST(ApplicationProfiles, SrgbHasTheSrgbColorantsAndCurve) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(write_application_profiles(dir.path()));
  IccProfileHandle srgb =
      icc_profile_create_from_file(dir.path() / "BasicProfiles" / "sRGBColorSpace.icc");
  ASSERT_NE(srgb, nullptr);
  LcmsProfileHandle xyz(cmsCreateXYZProfile());
  const auto red =
      color_test::transform_one(srgb.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, {1, 0, 0});
  EXPECT_NEAR(red[0], 0.4361, 2e-4);
  EXPECT_NEAR(red[1], 0.2225, 2e-4);
  EXPECT_NEAR(red[2], 0.0139, 2e-4);

  // Agrees with Little CMS's own sRGB on the whole curve.
  LcmsProfileHandle builtin(cmsCreate_sRGBProfile());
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

TEST(ApplicationProfiles, AFolderThatCannotBeMadeIsAFailure) {
  test_support::ScratchDir dir;
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(write_application_profiles(dir.path() / "file"));
}

}  // namespace
