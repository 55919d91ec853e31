// Identifying standard images written with their own libraries: the record's fields, the
// settings model, the resolution and camera texts, and the input profile's name.
#include "app/document/standard_image_identification.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <optional>
#include <string>

#include "app/document/image_document.h"
#include "engine/standard_image_loading.h"
#include "engine/standard_image_profiles.h"
#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile.h"
#include "tests/app/standard_image_record.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

// Every sample depends on x alone, so all components of a pixel are equal, a fourth one included.
// Both slopes stay in range over the 24 columns: the last column holds 23 x 10 = 230 at 8 bits and
// 23 x 2000 = 46000 at 16. The 24 x 10 frame is the size the format test expects back, so the two
// change together.
SampleImage grey_ramp(uint32_t components, uint32_t bits = 8) {
  return test_support::make_sample_image(24, 10, components, bits, false,
                                         [=](uint32_t x, uint32_t, uint32_t) {
                                           return x * (bits == 16 ? 2000.0 : 10.0);
                                         });
}

using Record = app_test::StandardImageRecord;

// GoogleTest builds a new fixture object for each test, so tests may reuse file names without
// meeting each other's files.
class StandardImageIdentification : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
};

// Each case writes one small picture through its format's writer and reads the record back. Some
// fields follow the file (type, model, depth, compression); the rest must come out alike for every
// format, whatever the file stores.
TEST_F(StandardImageIdentification, EachFormatGetsItsCodeAndSettingsModel) {
  struct Case {
    std::string name;
    // A callable, because the writers differ in their arguments: some take a path and an image,
    // others a function giving each sample, others return bytes that still have to be written out.
    std::function<void(const fs::path&)> write;
    uint32_t type;
    std::string model;
    // The depth stored in the file, 8, 16 or 32; the record's bits_per_sample is a separate field
    // that stays at 16.
    uint32_t bps;
  };
  const Case cases[] = {
      {"a.tif", [](const fs::path& p) { test_support::write_tiff(p, grey_ramp(3, 16)); },
       kStandardImageTIFF, "TIFF", 16},
      {"a.jpg", [](const fs::path& p) { test_support::write_jpeg(p, grey_ramp(3)); },
       kStandardImageJPEG, "JPEG", 8},
      {"a.png", [](const fs::path& p) { test_support::write_png(p, grey_ramp(4, 16)); },
       kStandardImagePNG, "PNG", 16},
      {"a.heic", [](const fs::path& p) { test_support::write_heif(p, {grey_ramp(3)}); },
       kStandardImageHEIF, "HEIF", 8},
      {"a.jxl", [](const fs::path& p) { test_support::write_jxl(p, grey_ramp(3)); },
       kStandardImageJPEGXL, "JXL", 8},
      {"a.exr",
       [](const fs::path& p) {
         // Floating-point samples run from 0 to 23 / 8 = 2.875, so this picture goes past 1.0,
         // which the integer formats cannot do.
         test_support::write_exr(p, 24, 10, [](int x, int, int) { return x / 8.0f; });
       },
       kStandardImageOther, "OpenEXR", 16},
      {"a.psd",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::psd_bytes(grey_ramp(3, 16)));
       },
       kStandardImagePhotoshop, "PSD", 16},
      {"a.hdr",
       [](const fs::path& p) {
         test_support::write_file_bytes(
             p, test_support::radiance_bytes(24, 10, [](int x, int, int) { return x / 8.0f; }));
       },
       kStandardImageOther, "RadianceHDR", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    c.write(path);
    Record record;
    // A failed ASSERT returns from the whole test body, so the formats after the failing one are
    // not tried; SCOPED_TRACE names the file it stopped at.
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
    const _QVImageInfo& info = record.info;
    EXPECT_TRUE(info.is_standard_image);
    EXPECT_FALSE(info.is_apple_cg_raw);
    EXPECT_EQ(info.standard_image_type, c.type);
    EXPECT_STREQ(info.metadata.model_for_settings, c.model.c_str());
    EXPECT_EQ(info.standard_image_bps, c.bps);
    EXPECT_EQ(info.geometry.width, 24);
    EXPECT_EQ(info.geometry.raw_width, 24);
    EXPECT_EQ(info.geometry.final_image_width, 24);
    EXPECT_EQ(info.geometry.height, 10);
    EXPECT_EQ(info.geometry.raw_height, 10);
    EXPECT_EQ(info.geometry.final_image_height, 10);
    // The record describes 16-bit RGB whatever the file holds: the 8-bit JPEG, the four-component
    // PNG and the 32-bit Radiance picture all give 16 bits, 3 samples and a maximum of 65535 =
    // 2^16 - 1.
    EXPECT_EQ(info.bits_per_sample, 16);
    EXPECT_EQ(info.samples_per_pixel, 3);
    EXPECT_EQ(info.levels.maximum, 65535);
    EXPECT_EQ(info.levels.final_maximum, 65535);
    EXPECT_EQ(info.no_cfa_used, 1);
    EXPECT_EQ(info.geometry.xmag, 1.0);
    EXPECT_EQ(info.colour.camera_green, 1.0f);
    // The field is 1 for the TIFF case and has to stay 0 for all the others.
    EXPECT_EQ(info.standard_image_tiff_compression, c.type == kStandardImageTIFF ? 1u : 0u);
    // No case hands its writer a profile, yet the record must still carry one.
    EXPECT_NE(info.colour.embedded_icc_profile1, nullptr);
  }
}

TEST_F(StandardImageIdentification, ResolutionIsTheLargestOf72AndBothDirections) {
  struct Case {
    uint8_t unit;
    uint16_t x, y;
    uint32_t dpi;
  };
  // Unit 1 counts dots per inch and unit 2 dots per centimetre, so 100 x 100 with unit 2 gives 100
  // x 2.54 = 254. Unit 0 states only an aspect ratio, and a density of 0 says nothing, so both end
  // at the floor of 72. Unequal directions take the larger, whichever it is: 300 x 240 gives 300
  // and 96 x 600 gives 600.
  const Case cases[] = {{0, 1, 1, 72}, {1, 0, 0, 72}, {1, 72, 72, 72}, {1, 300, 240, 300},
                        {1, 96, 600, 600}, {2, 100, 100, 254}};
  for (const Case& c : cases) {
    test_support::JpegOptions options;
    options.density_unit = c.unit;
    options.x_density = c.x;
    options.y_density = c.y;
    // One path serves all the cases: each turn writes the file again and reads it into a new
    // Record, so no value carries over from the case before.
    const fs::path path = dir_ / "dpi.jpg";
    test_support::write_jpeg(path, grey_ramp(3), options);
    Record record;
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
    EXPECT_EQ(record.info.standard_image_dpi, c.dpi) << c.x << " x " << c.y;
  }
}

TEST_F(StandardImageIdentification, ModelLosesTheMake) {
  struct Case {
    std::string make, model, expected;
  };
  // The make is matched without regard to case and wherever it stands: "nikon Z 9 Nikon" loses
  // both words and the space in front of "Z", but keeps the space after "9". An empty make, or one
  // the model does not contain, leaves the model as it is.
  const Case cases[] = {
      {"Canon", "Canon EOS R5", "EOS R5"},
      {"", "EOS R5", "EOS R5"},
      {"NIKON", "nikon Z 9 Nikon", "Z 9 "},
      {"Leica", "M11", "M11"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_without_make(c.make, c.model), c.expected) << c.make << "/" << c.model;

  // The same rule seen through a file: the make and model tags reach the record, and full_model is
  // shortened just like model.
  test_support::TiffOptions options;
  options.make = "Canon";
  options.model = "Canon EOS R5";
  const fs::path path = dir_ / "camera.tif";
  test_support::write_tiff(path, grey_ramp(3), options);
  Record record;
  ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
  EXPECT_STREQ(record.info.metadata.make, "Canon");
  EXPECT_STREQ(record.info.metadata.full_make, "Canon");
  EXPECT_STREQ(record.info.metadata.model, "EOS R5");
  EXPECT_STREQ(record.info.metadata.full_model, "EOS R5");
}

TEST_F(StandardImageIdentification, TextsAreCutBetweenCharacters) {
  // The limit counts bytes, not characters, and one beyond the end returns the whole text.
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
  EXPECT_EQ(utf8_prefix("abcdef", 3), "abc");
  // The two bytes of é stand at offsets 2 and 3. A limit of 3 would keep only the first of them,
  // so the cut moves back to 2; a limit of 4 takes the character whole.
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 3), "ab");  // é would be split
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 4), "ab\xC3\xA9");
  EXPECT_EQ(utf8_prefix("a\xE2\x82\xAC", 3), "a");  // € would be split
}

TEST_F(StandardImageIdentification, ProfileNamesTheImagesColourSpace) {
  struct Case {
    std::string name;
    uint32_t components;
    bool embedded;
    std::string profile;
  };
  // The first two files differ only in their names: for an untagged RGB image a leading underscore
  // selects Adobe RGB, otherwise sRGB is taken. The third has the underscore and an embedded
  // profile, and the embedded profile wins. A single component leads to the CMYK name, not to an
  // RGB one.
  const Case cases[] = {
      {"_untagged.png", 3, false, "Standard Image Profile (was Adobe RGB (1998))"},
      {"untagged.png", 3, false, "Standard Image Profile (was sRGB IEC61966-2.1)"},
      {"_tagged.tif", 3, true, "Standard Image Profile (was sRGB built-in)"},
      {"grey.png", 1, false, "Standard Image Profile (was Standard Image CMYK)"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / c.name;
    if (c.embedded) {
      test_support::TiffOptions options;
      options.icc = test_support::srgb_profile_bytes();
      test_support::write_tiff(path, grey_ramp(c.components), options);
    } else {
      test_support::write_png(path, grey_ramp(c.components));
    }
    Record record;
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0) << c.name;
    EXPECT_EQ(record.profile_name(), c.profile) << c.name;
  }
}

TEST_F(StandardImageIdentification, OpenExrGetsItsPrimariesAndCaptureFields) {
  const fs::path path = dir_ / "scene.exr";
  test_support::ExrOptions options;
  options.adopted_neutral = true;
  options.exp_time = 0.5f;
  test_support::write_exr(path, 24, 10, [](int, int, int) { return 1.0f; }, options);
  Record record;
  ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
  EXPECT_EQ(record.profile_name(), "OpenEXR Primaries");
  // The half second is held as 0.5 x 10000 = 5000. The shutter speed of 100 agrees with log2(1 /
  // 0.5) = 1 counted in hundredths.
  EXPECT_EQ(record.info.metadata.exposure_time[0], 5000u);
  EXPECT_EQ(record.info.metadata.shutter_speed[0], 100);
  // The name alone would not show what the profile holds, so the header is read from its bytes and
  // must declare RGB data.
  EXPECT_EQ(icc_profile_header(record.info.colour.embedded_icc_profile1).color_space,
            cmsSigRgbData);
}

// A Radiance picture's input profile has the colorants of its header's primaries.
TEST_F(StandardImageIdentification, RadianceGetsItsPrimaries) {
  const fs::path path = dir_ / "prophoto.hdr";
  test_support::RadianceOptions options;
  // The eight numbers are x, y pairs for red, green, blue and white, in that order; the last pair
  // is the D50 white.
  options.header_lines = {"FORMAT=32-bit_rle_rgbe",
                          "PRIMARIES= 0.7347 0.2653 0.1596 0.8404 0.0366 0.0001 0.3457 0.3585"};
  test_support::write_file_bytes(path, test_support::radiance_bytes(
                                           24, 10, [](int, int, int) { return 1.0f; }, options));
  Record record;
  ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
  EXPECT_EQ(record.profile_name(), "RadianceHDR Primaries");
  // The numbers of the PRIMARIES line again, given straight to the conversion. Through the file
  // the test compares the profile's name; the colorants are compared here.
  const std::optional<ProfileColorants> prophoto =
      chromaticity_colorants({0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585});
  ASSERT_TRUE(prophoto);
  // Close to the fixed ProPhoto set, which was adapted to the D50 white by another road.
  for (size_t i = 0; i < prophoto->size(); ++i)
    EXPECT_NEAR((*prophoto)[i], kProPhotoColorants[i], 5e-3) << i;
  // Primaries at (1, 0), (0, 1) and (0, 0) are the X, Y and Z axes themselves, so with an
  // equal-energy white the nine matrix values are the identity and the last three are ones. The
  // comparison is exact, although 1 - 2 x 0.3333 leaves 0.3334 for the white's z.
  EXPECT_EQ(chromaticity_colorants({1, 0, 0, 1, 0, 0, 0.3333, 0.3333}),
            (ProfileColorants{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}));
  // With all the points in one place the primaries span no triangle and their matrix has no
  // inverse, so there is no result instead of meaningless numbers.
  EXPECT_EQ(chromaticity_colorants({0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}), std::nullopt);
}

TEST_F(StandardImageIdentification, RefusalsSayWhy) {
  // Palette TIFFs open; one ink of a separated image is no colour model the reader takes.
  const fs::path one_ink = dir_ / "one_ink.tif";
  test_support::TiffOptions options;
  // Photometric 5 marks a separated (ink) TIFF, and grey_ramp(1) gives it a single ink.
  options.photometric = 5;
  test_support::write_tiff(one_ink, grey_ramp(1), options);
  const fs::path garbage = dir_ / "garbage.jpg";
  // The bytes begin as a JPEG does and then break off, so the start of the file alone must not get
  // it accepted.
  test_support::write_file_bytes(garbage, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 0x01});
  const fs::path png = dir_ / "plain.png";
  test_support::write_png(png, grey_ramp(3));
  struct Case {
    fs::path path;
    bool raw_only;
    int32_t status;
  };
  // Only the unsupported colour model has a status of its own; a broken file, a path that does not
  // exist and a sound PNG under raw_only share kNotAStandardImage.
  const Case cases[] = {
      {one_ink, false, status_code(kUnsupportedColorModel)},
      {garbage, false, status_code(kNotAStandardImage)},
      {dir_ / "missing.png", false, status_code(kNotAStandardImage)},
      {png, true, status_code(kNotAStandardImage)},  // only raws through the image reader: none
  };
  for (const Case& c : cases) {
    Record record;
    EXPECT_EQ(identify_standard_image(c.path.c_str(), &record.info, true, c.raw_only), c.status)
        << c.path;
    // The status is both returned and left in the record, so a caller holding only the record can
    // still tell why it was refused.
    EXPECT_EQ(record.info.error_code, c.status) << c.path;
    EXPECT_FALSE(record.info.is_standard_image) << c.path;
  }
}

// The document read falls back on the image reader, unless it is told to read raw images only,
// and goes straight to it with the raw decoder switched off.
TEST_F(StandardImageIdentification, DocumentsOpenStandardImages) {
  const fs::path png = dir_ / "picture.png";
  test_support::write_png(png, grey_ramp(3));
  ImageReadOptions options;
  EXPECT_TRUE(QVImageDocument::initWithContentsOfURL(png, options));
  options.useAppleRawOption = 2;
  EXPECT_TRUE(QVImageDocument::initWithContentsOfURL(png, options));
  options.useAppleRawOption = 1;
  EXPECT_TRUE(QVImageDocument::initWithContentsOfURL(png, options));
  // The options carry over from the steps above, so useAppleRawOption is still 1 here and
  // loadRawImagesOnly alone turns the opening into a failure.
  options.loadRawImagesOnly = true;
  EXPECT_FALSE(QVImageDocument::initWithContentsOfURL(png, options));
}

}  // namespace
