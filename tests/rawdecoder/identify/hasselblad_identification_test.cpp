// Hasselblad and Imacon identification: the naming bands, the rules of each file form, the
// built input profiles and a kit-made 3FR through the open entry and the loader.
#include "rawdecoder/identify/hasselblad_identification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rawdecoder/identify/hasselblad_names.h"
#include "rawdecoder/identify/hasselblad_profiles.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace {

// One row of the naming table. The first four fields are the arguments of hasselblad_name() and
// the last two its expected results. The full model and the short model are separate inputs
// because a body can be recognised from either one: "CFV 100C" arrives as the short model with an
// empty full model.
struct NameCase {
  int64_t pixels;
  HasselbladForm form;
  const char* full_model;
  const char* model;
  const char* expected_model;
  const char* expected_name;
};

// The pixel count picks a band, and then the file form and the body text refine it. At 51'500'000
// pixels with no body text a TIFF gives "50MP" but a DNG gives "50c", and "Hasselblad 100-20"
// becomes "X2D 100C" from a DNG but "100c" from a TIFF. The CFV-50c row shows that the camera name
// is not just "Hasselblad " put before the model, so both results are compared.
TEST(HasselbladNames, BandsByPixelCountAndBody) {
  const HasselbladForm dng = HasselbladForm::kDng, tiff = HasselbladForm::kTiff;
  const NameCase cases[] = {
      {16'000'000, tiff, "", "", "16MP", "Hasselblad 16MP"},
      {39'000'000, dng, "", "", "39MP", "Hasselblad 39MP"},
      {50'200'000, dng, "", "", "50MP", "Hasselblad 50MP"},
      {50'200'000, tiff, "", "", "50MP", "Hasselblad 50MP"},
      {51'500'000, tiff, "", "", "50MP", "Hasselblad 50MP"},
      {51'500'000, dng, "", "", "50c", "Hasselblad 50c"},
      {51'500'000, dng, "hasselblad X1D II 50C", "", "X1D II 50C", "Hasselblad X1D II 50C"},
      {51'500'000, dng, "Hasselblad X1D-50c", "", "X1D-50c", "Hasselblad X1D-50c"},
      {53'000'000, tiff, "Hasselblad CFV-50c", "", "Hasselblad CFV-50c", "Hasselblad CFV II 50C"},
      {60'000'000, tiff, "", "", "60MP", "Hasselblad 60MP"},
      {100'000'000, dng, "", "CFV 100C", "CFV 100C", "Hasselblad CFV 100C"},
      {100'000'000, dng, "Hasselblad 100-20", "", "X2D 100C", "Hasselblad X2D 100C"},
      {100'000'000, tiff, "Hasselblad 100-20", "", "100c", "Hasselblad 100c"},
      {100'000'000, tiff, "Hasselblad X2D II 100C", "", "X2D II 100C", "Hasselblad X2D II 100C"},
      {100'000'000, tiff, "Hasselblad H6D-100c", "", "H6D-100c", "Hasselblad H6D-100c"},
      {150'000'000, tiff, "", "", "150MP", "Hasselblad 150MP"},
  };
  for (const NameCase& c : cases) {
    const HasselbladName name = hasselblad_name(c.pixels, c.form, c.full_model, c.model);
    EXPECT_EQ(name.model, c.expected_model) << c.pixels << " " << c.full_model;
    EXPECT_EQ(name.camera_name, c.expected_name) << c.pixels << " " << c.full_model;
    EXPECT_FALSE(name.band31);
  }
  // The 31-megapixel band is reported by a flag, which the rows above must leave false. 33'000'000
  // is 6000 x 5500, the size that the Imacon and DNG tests below use to reach this band.
  EXPECT_TRUE(hasselblad_name(33'000'000, tiff, "", "").band31);
}

// Every profile maps the camera's white (1, 1, 1) onto D50.
void expect_white_d50(const HasselbladPrimaries& p) {
  // XYZ of the D50 white point, which ICC profiles use as their connection space.
  const float d50[3] = {0.9642f, 1.0f, 0.82491f};
  // The first index is the primary and the second the XYZ component, so adding the three primaries
  // equals multiplying the matrix by (1, 1, 1). The tolerance leaves room for float rounding.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(p[0][i] + p[1][i] + p[2][i], d50[i], 2e-5f) << "component " << i;
}

// Keeps the DNG block in its owning pointer, with colour matrix 1 filled in. A temporary DngData
// lives until the end of the full expression, so its block can be passed by reference within a
// single statement.
struct DngData {
  DngImageDataPtr data = create_dng_image_data();
  explicit DngData(std::vector<_TIFFSRational> matrix) {
    store_dng_matrix(data->color_matrix1, matrix);
  }
};

// Nine signed rationals in row order. Index 4 is the middle element, here 12/10 = 1.2. It must
// stay different from 1, because a middle element of exactly one is replaced, as the test after
// next checks.
const std::vector<_TIFFSRational> kMatrix = {{9, 10}, {-2, 10}, {-1, 20}, {-4, 10}, {12, 10},
                                             {2, 10}, {-1, 20}, {3, 20},  {6, 10}};

// The white must hold whatever the inputs are, so the balance (1.1, 1, 0.9) and the three gains
// (2, 1, 1.25) are all uneven. A profile that forgot to normalise would pass with neutral inputs
// but not with these.
TEST(HasselbladProfiles, MatrixProfilesKeepTheWhite) {
  DngData dng(kMatrix);
  const _TIFFRational balance[3] = {{11, 10}, {1, 1}, {9, 10}};
  store_dng_balance(dng.data->analog_balance, balance);
  expect_white_d50(hasselblad_matrix_primaries(*dng.data));
  expect_white_d50(hasselblad_3fr_primaries(*dng.data, 2.0f, 1.0f, 1.25f));
  expect_white_d50(hasselblad_low_saturation_primaries());
}

// A middle element of 1/1 must give the same primaries as 122/100. The 11/10 variant must differ,
// which shows that the element really takes part in the result and that the equality is not
// trivial.
TEST(HasselbladProfiles, MiddleElementOfOneCountsAsTheMakersValue) {
  std::vector<_TIFFSRational> one = kMatrix, replaced = kMatrix, other = kMatrix;
  one[4] = {1, 1};
  replaced[4] = {122, 100};
  other[4] = {11, 10};
  const HasselbladPrimaries taken = hasselblad_matrix_primaries(*DngData(one).data);
  // Exact comparison is fine here: after the replacement both calls run the same arithmetic on the
  // same numbers.
  EXPECT_EQ(taken, hasselblad_matrix_primaries(*DngData(replaced).data));
  EXPECT_NE(taken, hasselblad_matrix_primaries(*DngData(other).data));
}

TEST(HasselbladProfiles, LowSaturationPrimaries) {
  const HasselbladPrimaries p = hasselblad_low_saturation_primaries();
  // Rows are primaries and columns are XYZ components. The columns add up to D50, for example
  // 0.68518 + 0.144112 + 0.134908 = 0.9642, so a change to one value needs a matching change in
  // its column or the white check above fails.
  const float expected[3][3] = {{0.68518f, 0.298857f, -0.019604f},
                                {0.144112f, 0.657478f, -0.00689f},
                                {0.134908f, 0.043665f, 0.851404f}};
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[c][i], expected[c][i], 2e-6f);
}

// Ties clearing and releasing of a record to a scope, so that the release also happens when a
// failed ASSERT leaves the test early.
struct ClearedRecord {
  _QVImageInfo info;
  ClearedRecord() { clear_image_info(&info); }
  ~ClearedRecord() { release_image_info(&info); }
};

struct ImaconCase {
  int32_t height;  // of 6000 columns
  uint32_t iso;
  float iso_exposure;
  const char* model;
};

// With 6000 columns, 5500 rows make 33 million pixels (31MP) and 6500 rows make 39 million (39MP).
// The same ISO can mean different exposures in the two bands: 160 gives -1 in the first and leaves
// the preset in the second.
TEST(HasselbladImaconFff, IsoExposureByBandAndLoaderByDataLength) {
  const ImaconCase cases[] = {
      {5500, 100, 0.0f, "Hasselblad 31MP"}, {5500, 160, -1.0f, "Hasselblad 31MP"},
      {5500, 800, 3.0f, "Hasselblad 31MP"}, {6500, 200, 2.0f, "Hasselblad 39MP"},
      {6500, 160, 0.5f, "Hasselblad 39MP"},
  };
  for (const ImaconCase& c : cases) {
    for (const bool whole : {true, false}) {
      ClearedRecord r;
      r.info.is_hasselblad_imacon_fff = 1;
      r.info.geometry.width = 6000;
      r.info.geometry.height = c.height;
      r.info.metadata.iso_speed[0] = c.iso;
      // A preset that shows whether the rules wrote the field: the 39MP row at ISO 160 expects
      // this 0.5 back untouched.
      r.info.levels.camera_iso_exp = 0.5f;
      // Two bytes per pixel, so 6000 x 5500 needs 66,000,000 bytes. A single byte less must leave
      // the record without a loader.
      r.info.data_length = uint32_t(6000) * uint32_t(c.height) * 2 - (whole ? 0 : 1);
      apply_hasselblad_rules(&r.info);
      EXPECT_FLOAT_EQ(r.info.levels.camera_iso_exp, c.iso_exposure) << c.height << " " << c.iso;
      EXPECT_STREQ(r.info.metadata.model, c.model);
      EXPECT_STREQ(r.info.metadata.full_model, c.model);
      EXPECT_EQ(r.info.filters, kFiltersDefaultBayer);
      EXPECT_EQ(r.info.levels.maximum, 65535);
      EXPECT_EQ(r.info.load_raw, whole ? load_unpacked_16bit_full_raw : nullptr);
      // Identification counts as complete even in the short case, where no loader was chosen.
      EXPECT_EQ(r.info.identification_complete, 1);
    }
  }
}

TEST(HasselbladImaconFff, FlextightScanIsRgbWithoutMosaic) {
  ClearedRecord r;
  r.info.is_hasselblad_imacon_fff = 1;
  r.info.geometry.width = r.info.geometry.raw_width = 300;
  r.info.geometry.height = r.info.geometry.raw_height = 200;
  // Six bytes per pixel, or three 16-bit samples, where a mosaic would need two bytes.
  r.info.data_length = 300 * 200 * 6;
  apply_hasselblad_rules(&r.info);
  EXPECT_STREQ(r.info.metadata.model, "Hasselblad Flextight Scanner");
  EXPECT_EQ(r.info.filters, kFiltersNone);
  EXPECT_EQ(r.info.dng.is_dng_full_image, 1);
  EXPECT_EQ(r.info.load_raw, load_rgb16_raw);
  EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, 0.33f);
  EXPECT_EQ(r.info.colour.camera_red, 1.0f);
}

// A block that holds just matrix 2 gets it moved to slot 1 together with its illuminant, so later
// code can rely on slot 1 being filled. The maker's name survives in full_model, while the block's
// own name is rewritten to the band name.
TEST(HasselbladDngRules, MoveTheLoneMatrixNameTheBackAndBuildBothProfiles) {
  ClearedRecord r;
  // release() gives the block up to the record. The reference below stays in use after the rules
  // have run, so they must change the block in place and not free it.
  r.info.dng.dng_img_data = create_dng_image_data().release();
  _DNG_ImageData& data = *r.info.dng.dng_img_data;
  store_dng_matrix(data.color_matrix2, kMatrix);
  data.calibration_illuminant2 = 21;
  replace_text(data.unique_camera_model, "Hasselblad H4D-31");
  r.info.geometry.width = 6000;
  r.info.geometry.height = 5500;
  r.info.levels.maximum = 16383;
  r.info.levels.camera_base_exp = 0.25f;
  apply_hasselblad_dng_rules(&r.info);
  EXPECT_EQ(data.color_matrix2, nullptr);
  ASSERT_NE(data.color_matrix1, nullptr);
  EXPECT_EQ(data.calibration_illuminant1, 21);
  EXPECT_STREQ(r.info.metadata.full_model, "Hasselblad H4D-31");
  EXPECT_STREQ(r.info.metadata.model, "31MP");
  EXPECT_STREQ(data.unique_camera_model, "Hasselblad 31MP");
  // Stops between the file's white level and the new maximum: 65535 / 16383 is just over 4, so
  // about 2.0. The base exposure grows by this amount, from 0.25 to about 2.25, and the ISO
  // exposure of this 31MP back ends one stop below it, at about 1.0.
  const float spread = float(std::log2(65535.0 / 16383.0));
  EXPECT_FLOAT_EQ(r.info.levels.camera_iso_exp, spread - 1.0f);
  EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, 0.25f + spread);
  EXPECT_EQ(r.info.levels.maximum, 65535);
  EXPECT_NE(r.info.colour.embedded_icc_profile1, nullptr);
  EXPECT_NE(r.info.colour.embedded_icc_profile2, nullptr);
}

// No image size is set here, so the name has to come from the body text and not from a pixel band.
// With both matrices present nothing is moved, and illuminants that were never stored become 3,
// the EXIF code for tungsten.
TEST(HasselbladDngRules, L2d20KeepsItsNameAndBothIlluminantsDefaultToTungsten) {
  ClearedRecord r;
  r.info.dng.dng_img_data = create_dng_image_data().release();
  _DNG_ImageData& data = *r.info.dng.dng_img_data;
  store_dng_matrix(data.color_matrix1, kMatrix);
  store_dng_matrix(data.color_matrix2, kMatrix);
  replace_text(data.unique_camera_model, "Hasselblad L2D-20c");
  // Already the full 16-bit range, so the spread is log2(1) = 0 and the ISO exposure can be
  // compared exactly.
  r.info.levels.maximum = 65535;
  apply_hasselblad_dng_rules(&r.info);
  EXPECT_STREQ(r.info.metadata.model, "L2D-20c");
  EXPECT_STREQ(data.unique_camera_model, "Hasselblad L2D-20c");
  EXPECT_EQ(data.calibration_illuminant1, 3);
  EXPECT_EQ(data.calibration_illuminant2, 3);
  EXPECT_EQ(r.info.levels.camera_iso_exp, 0.0f);
  EXPECT_EQ(r.info.colour.embedded_icc_profile1, nullptr);  // two matrices: no matrix profile
  EXPECT_NE(r.info.colour.embedded_icc_profile2, nullptr);
}

// Runs the whole path from open to loaded samples in both byte orders, which must give identical
// results. The kit image has just 64 x 48 pixels, so it falls into the lowest band, "16MP", while
// the full model still names the H3D body.
TEST(Hasselblad3frFiles, OpenWithTheirBackAndCropAndLoadTheirSamples) {
  for (auto order : {test_support::ByteOrder::little, test_support::ByteOrder::big}) {
    hasselblad_fixtures::FffSpec spec;
    spec.order = order;
    const std::vector<uint16_t> samples = hasselblad_fixtures::fff_samples(spec);
    const test_support::TempFile file(hasselblad_fixtures::write_3fr(spec, samples), ".3FR");
    loader_tests::IdentifiedDng fff(file.path());
    ASSERT_TRUE(fff.opened());
    EXPECT_STREQ(fff->metadata.make, "Hasselblad");
    EXPECT_STREQ(fff->metadata.model, "16MP");
    EXPECT_STREQ(fff->metadata.full_model, "Hasselblad H3D");
    EXPECT_EQ(fff->geometry.raw_width, 64);
    EXPECT_EQ(fff->geometry.raw_height, 48);
    EXPECT_EQ(fff->geometry.left_trim, 2);
    EXPECT_EQ(fff->geometry.right_trim, 4);
    EXPECT_EQ(fff->geometry.top_trim, 2);
    EXPECT_EQ(fff->geometry.bottom_trim, 4);
    EXPECT_EQ(fff->filters, 0x94949494u);
    EXPECT_EQ(fff->levels.maximum, 65535);
    EXPECT_FLOAT_EQ(fff->levels.camera_iso_exp, float(std::log2(65535.0 / 16383.0)));
    EXPECT_FLOAT_EQ(fff->colour.camera_red, 2.0f);
    EXPECT_FLOAT_EQ(fff->colour.camera_blue, 1.25f);
    EXPECT_FLOAT_EQ(fff->colour.daylight_red, 2.203421f);
    EXPECT_FLOAT_EQ(fff->colour.shade_green, 1.021764f);
    // The DNG block is gone once the file is open, although the profiles built for it remain. Code
    // that runs after the open must use the record's colour fields.
    EXPECT_EQ(fff->dng.dng_img_data, nullptr);
    EXPECT_NE(fff->colour.embedded_icc_profile1, nullptr);
    EXPECT_NE(fff->colour.embedded_icc_profile2, nullptr);
    EXPECT_EQ(fff->load_raw, load_unpacked_16bit_raw);
    ASSERT_TRUE(fff.load(fff->load_raw));
    ASSERT_EQ(fff->error_code, 0);
    // The samples come back unscaled although the maximum is now 65535. The difference in range is
    // carried by the ISO exposure above, about two stops.
    EXPECT_EQ(fff.cfa(), samples);
  }
}

// Without crop trims only the open's floor of 2 pixels is left.
TEST(Hasselblad3frFiles, CropOutsideTheImageLeavesNoTrims) {
  hasselblad_fixtures::FffSpec spec;
  // Beyond both the 64 columns and the 48 rows. The right trim is the telling one: it falls from 4
  // to 2, while left and top are 2 with a valid crop as well.
  spec.crop_origin = 70;
  const test_support::TempFile file(
      hasselblad_fixtures::write_3fr(spec, hasselblad_fixtures::fff_samples(spec)), ".3FR");
  loader_tests::IdentifiedDng fff(file.path());
  ASSERT_TRUE(fff.opened());
  EXPECT_EQ(fff->geometry.left_trim, 2);
  EXPECT_EQ(fff->geometry.right_trim, 2);
  EXPECT_EQ(fff->geometry.top_trim, 2);
}

// A file that ends before its samples do must report a failure and not pass off a partly filled
// image as loaded.
TEST(Hasselblad3frFiles, CutInsideTheirStripFailToLoad) {
  const hasselblad_fixtures::FffSpec spec;
  loader_tests::expect_cut_kit_file_fails(
      hasselblad_fixtures::write_3fr(spec, hasselblad_fixtures::fff_samples(spec)), ".3FR");
}

}  // namespace
