/*
 * Checks how the Panasonic rules turn the raw type, depth, width and tag levels of a record into a
 * loader, levels, shift and filter code, for Panasonic and Leica makes. The table test fills one
 * record per row, applies the rules and compares. A further test covers the Leica display name and
 * exposure. The last one takes the colour profile that the rules attach to the DMC-L10 and runs a
 * colour through it with Little CMS, comparing the result with a value worked out from the
 * matrices.
 */
#include "rawdecoder/identify/panasonic_identification.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"
#include "rawdecoder/identify/panasonic_l10_profile.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "tests/rawdecoder/bayer_filter_codes.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A record as the RW2 tags leave it, and what the rules make of it.
struct PanasonicCase {
  const char* name;
  const char* make;
  const char* model;
  // Read together with the model: type 8 goes to LibRaw for the DC-S1 at 16 bits but to the
  // classic loader for the DC-G9 at 14.
  uint16_t raw_type, bits;
  // Decides the loader for an unlisted model: 2568 is a known width and gets the zero-fill loader,
  // 2600 is not and gets none.
  int32_t raw_width;
  int32_t black, maximum;  // as the tags gave them
  // Null when no loader fits, as for type 5 at 10 bits; identification still counts as complete.
  LoadRawFn loader;
  int32_t expected_black, expected_maximum;
  // 0x2008 for the types 4 and 5 and for the DC-G9's type 8; zero in the other rows.
  uint32_t shift;
  uint32_t filters;
};

// The two G1 rows differ only in the black tag: with 140 the tag levels stand, with 0 both levels
// are replaced by 15 and 3986. Black 141 becomes 130 for the S1R and the GH6 at 12 bits but stays
// for the GH5S, so scaling depends on the model as well as the depth.
const PanasonicCase kPanasonicCases[] = {
    {"G1KeepsTagLevels", "Panasonic", "DMC-G1", 4, 12, 4000, 140, 4000, load_panasonic_raw, 140,
     4000, 0x2008, kF49},
    {"G1TakesItsLevelsWithoutBlack", "Panasonic", "DMC-G1", 4, 12, 4000, 0, 4000,
     load_panasonic_raw, 15, 3986, 0x2008, kF49},
    {"S1RType5TwelveScalesBlack", "Panasonic", "DC-S1R", 5, 12, 4000, 141, 4095,
     load_panasonic_packed12_raw, 130, 0xFFF, 0x2008, kF49},
    {"GH5SType5TwelveKeepsBlack", "Panasonic", "DC-GH5S", 5, 12, 4000, 141, 4095,
     load_panasonic_packed12_raw, 141, 0xFFF, 0x2008, kF94},
    {"S1Type6", "Panasonic", "DC-S1", 6, 12, 4000, 141, 4095, load_panasonic_format6_raw, 141,
     0x3FFF, 0, kF94},
    {"S1Type8SixteenBitsToLibRaw", "Panasonic", "DC-S1", 8, 16, 4000, 141, 4095,
     load_panasonic_libraw_raw, 141, 0xFFFF, 0, kF94},
    {"G9Type8IsClassic", "Panasonic", "DC-G9", 8, 14, 4000, 141, 4095, load_panasonic_raw, 141,
     4095, 0x2008, kF94},
    {"GH6Type7TwelveBits", "Panasonic", "DC-GH6", 7, 12, 4000, 141, 4095,
     load_panasonic_packed12_raw, 130, 0xFFF, 0, kF94},
    {"GH5SType5TenBitsHasNoLoader", "Panasonic", "DC-GH5S", 5, 10, 4000, 141, 4095, nullptr, 141,
     4095, 0x2008, kF94},
    {"DLux7AnyCase", "LEICA CAMERA AG", "d-lux 7", 4, 12, 4000, 141, 4095, load_panasonic_raw,
     141, 4095, 0x2008, kF16},
    {"UnlistedWidthKeepsZeroFill", "Panasonic", "DMC-XYZ", 0, 12, 2568, 0, 4095,
     load_unpacked_16bit_zero_fill_raw, 0, 0xFFF0, 0, 0},
    {"UnlistedOtherWidthHasNoLoader", "Panasonic", "DMC-XYZ", 0, 12, 2600, 0, 4095, nullptr, 0,
     4095, 0, 0},
};

class PanasonicRules : public ::testing::TestWithParam<PanasonicCase> {};

TEST_P(PanasonicRules, ChooseLoaderLevelsAndLayout) {
  const PanasonicCase& c = GetParam();
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "%s", c.make);
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "%s", c.model);
  info->geometry.raw_width = c.raw_width;
  info->geometry.raw_height = 3000;
  // Size and margins are cleared so that the trims checked at the end cannot come from an earlier
  // layout.
  info->geometry.width = info->geometry.height = info->geometry.left_margin =
      info->geometry.top_margin = 0;
  info->panasonic.pana_raw_type = c.raw_type;
  info->bits_per_sample = c.bits;
  info->levels.black = c.black;
  info->levels.maximum = c.maximum;
  // Starts at zero so that the unlisted models, which expect zero, show that no layout was guessed
  // for them.
  info->filters = 0;
  apply_panasonic_rules(info);
  EXPECT_EQ(info->load_raw, c.loader);
  EXPECT_EQ(info->levels.black, c.expected_black);
  EXPECT_EQ(info->levels.maximum, c.expected_maximum);
  EXPECT_EQ(info->panasonic.pana_shift, c.shift);
  EXPECT_EQ(info->filters, c.filters);
  // Holds for unlisted models too, so a caller cannot take this flag as proof that a loader was
  // found.
  EXPECT_EQ(info->identification_complete, 1);
  EXPECT_EQ((std::array<int32_t, 4>{info->geometry.left_trim, info->geometry.right_trim,
                                    info->geometry.top_trim, info->geometry.bottom_trim}),
            (std::array<int32_t, 4>{2, 2, 2, 2}));
}

INSTANTIATE_TEST_SUITE_P(Models, PanasonicRules, ::testing::ValuesIn(kPanasonicCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PanasonicRules, LeicaNamesAndExposureSteps) {
  DefaultedRecord r;
  std::snprintf(r.info.metadata.make, sizeof r.info.metadata.make, "LEICA CAMERA AG");
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "D-LUX 7");
  r.info.geometry.raw_width = 100;
  r.info.geometry.raw_height = 80;
  // Nonzero at the start, because the rules are expected to build on the value already there: 0.5
  // comes out 0.25 higher.
  r.info.levels.camera_base_exp = 0.5f;
  apply_panasonic_rules(&r.info);
  // The company form of the make is shortened to the brand before it is joined with the model.
  EXPECT_STREQ(r.info.metadata.full_model, "Leica D-LUX 7");
  EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, 0.75f);
}

// The DMC-L10 (raw width 3710) gets its built profile, which Little CMS opens as an input
// profile whose red primary is the first column of the camera matrix taken to XYZ.
TEST(PanasonicRules, DmcL10ProfileLoadsInLittleCms) {
  DefaultedRecord r;
  std::snprintf(r.info.metadata.make, sizeof r.info.metadata.make, "Panasonic");
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "DMC-L10");
  r.info.geometry.raw_width = 3710;
  r.info.geometry.raw_height = 2800;
  apply_panasonic_rules(&r.info);
  EXPECT_EQ(r.info.load_raw, load_panasonic_raw);
  EXPECT_EQ(r.info.filters, kF49);
  // Stops the test here on null, since the calls below read the profile.
  ASSERT_NE(r.info.colour.embedded_icc_profile1, nullptr);
  EXPECT_EQ(icc_profile_description(r.info.colour.embedded_icc_profile1),
            std::optional<std::string>("Panasonic DMC-L10 RAW Profile"));
  EXPECT_EQ(icc_profile_header(r.info.colour.embedded_icc_profile1).device_class,
            uint32_t(cmsSigInputClass));
  // Declared before the profiles and the transform so that it is destroyed after them; they were
  // created in this context and must not outlive it.
  const LcmsContextHandle context(cmsCreateContext(nullptr, nullptr));
  const LcmsProfileHandle lcms(
      icc_profile_open(r.info.colour.embedded_icc_profile1, context.get()));
  ASSERT_NE(lcms, nullptr);
  // Camera red through the profile lands on the first column of the sRGB matrix times the
  // camera matrix, taken from the D65 white to the D50 connection space.
  const LcmsProfileHandle xyz(cmsCreateXYZProfileTHR(context.get()));
  // Doubles on both sides avoid integer rounding, and the relative intent keeps the result
  // relative to the D50 white, the same basis as the expected value.
  const LcmsTransformHandle to_xyz(cmsCreateTransformTHR(context.get(), lcms.get(), TYPE_RGB_DBL,
                                                         xyz.get(), TYPE_XYZ_DBL,
                                                         INTENT_RELATIVE_COLORIMETRIC, 0));
  ASSERT_NE(to_xyz, nullptr);
  // Full red with no green or blue picks out the first matrix column alone.
  const double red[3] = {1.0, 0.0, 0.0};
  cmsCIEXYZ out{};
  cmsDoTransform(to_xyz.get(), red, &out, 1);
  // Each line is one row of the sRGB to XYZ matrix times the camera column (1.375, -0.15625,
  // -0.03125). For X this gives 0.5671 - 0.0559 - 0.0056 = 0.5056, still relative to D65.
  const cmsCIEXYZ camera_red = {0.412424 * 1.375 + 0.357579 * -0.15625 + 0.180464 * -0.03125,
                                0.212656 * 1.375 + 0.715158 * -0.15625 + 0.072186 * -0.03125,
                                0.019332 * 1.375 + 0.119193 * -0.15625 + 0.950444 * -0.03125};
  const cmsCIEXYZ d65 = {0.9505, 1.0, 1.0891};
  cmsCIEXYZ expected{};
  // The source white comes before the target white; swapping them would adapt in the wrong
  // direction.
  ASSERT_TRUE(cmsAdaptToIlluminant(&expected, &d65, cmsD50_XYZ(), &camera_red));
  // The tolerance is far wider than the 1/65536 step in which ICC profiles store XYZ numbers, yet
  // narrow enough to reveal a missing white adaptation.
  EXPECT_NEAR(out.X, expected.X, 0.002);
  EXPECT_NEAR(out.Y, expected.Y, 0.002);
  EXPECT_NEAR(out.Z, expected.Z, 0.002);
}

}  // namespace
