// TIFF files of the less common forms read back through the image reader: planes stored apart,
// in strips or tiles, and 64-bit floats, give back the samples written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/tiff_form_files.h"
#include "tests/support/scratch_dir.h"

namespace tiff_forms_test {

namespace fs = std::filesystem;
using test_support::SampleImage;
using test_support::TiffFormOptions;
using test_support::varied_image;

TiffFormOptions form(bool separate, bool tiled, bool doubles, uint16_t compression = 1) {
  TiffFormOptions options;
  options.separate = separate;
  options.tiled = tiled;
  options.doubles = doubles;
  options.compression = compression;
  return options;
}

// `stored_bits` is the sample size in the file, which differs from the image's own for doubles: 64
// stored, 32 decoded.
struct FormCase {
  std::string name;
  SampleImage image;
  TiffFormOptions options;
  uint32_t stored_bits;
};

TEST(TiffForms, PlanesAndDoublesGiveBackTheirSamples) {
  constexpr uint16_t kDeflate = 8;
  // No size fills its last blocks: 37 x 21 pixels take 3 x 2 tiles, the last column 5 pixels wide
  // and the last row 5 high, and 13 rows make a strip of 8 and one of 5.
  const FormCase cases[] = {
      {"planar tiles, partial at the edges", varied_image(37, 21, 3, 8), form(true, true, false),
       8},
      {"planar tiles with alpha, Deflate", varied_image(40, 33, 4, 16),
       form(true, true, false, kDeflate), 16},
      {"planar tiles of floats", varied_image(20, 17, 3, 32, true), form(true, true, false), 32},
      {"doubles in strips", varied_image(21, 13, 3, 32, true), form(false, false, true), 64},
      {"grey doubles, predictor", varied_image(21, 13, 1, 32, true),
       form(false, false, true, kDeflate), 64},
      {"planar doubles in tiles", varied_image(33, 18, 3, 32, true), form(true, true, true), 64},
      {"planar doubles in strips", varied_image(21, 13, 3, 32, true), form(true, false, true), 64},
  };
  test_support::ScratchDir dir;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "form.tif";
    test_support::write_tiff_form(path, c.image, c.options);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->depth, c.stored_bits);
    EXPECT_EQ(properties->defect, ImageSourceDefect::kNone);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->components, c.image.components);
    EXPECT_EQ(decoded->bits_per_component, c.image.bits);
    EXPECT_EQ(decoded->floating, c.image.floating);
    // Exact equality holds even for doubles, as a 32-bit float widened to 64 bits and narrowed
    // again keeps its value, and Deflate loses nothing. It also needs decoded rows without
    // padding.
    EXPECT_TRUE(std::ranges::equal(decoded->pixels, c.image.bytes));
    // A reduced picture of planar tiles picks the same pixels as the whole one.
    const auto reduced = decode_image_source_thumbnail(path, 8);
    ASSERT_TRUE(reduced);
    // Unpadded rows divide evenly: 37 RGB pixels of 8 bits give 111 / 37 = 3 bytes.
    const uint64_t pixel_bytes = decoded->row_bytes / decoded->width;
    for (uint64_t y = 0; y < reduced->height; ++y)
      for (uint64_t x = 0; x < reduced->width; ++x) {
        // Each reduced pixel must be a byte for byte copy of one source pixel, so blended
        // neighbours, or samples taken from the wrong tile or plane, show up here.
        const uint64_t sx = nearest_source_index(x, reduced->width, decoded->width);
        const uint64_t sy = nearest_source_index(y, reduced->height, decoded->height);
        ASSERT_TRUE(
            std::equal(reduced->pixels.begin() + y * reduced->row_bytes + x * pixel_bytes,
                       reduced->pixels.begin() + y * reduced->row_bytes + (x + 1) * pixel_bytes,
                       decoded->pixels.begin() + sy * decoded->row_bytes + sx * pixel_bytes))
            << x << "," << y;
      }
  }
}

// LogLuv keeps Y to about 0.3 % and the chromaticity to about 1/400 of u' and v'.
constexpr double kLogLuvRelativeError = 0.02;

TEST(TiffForms, LogLuvLightComesAsFloatXyzUnderAnXyzProfile) {
  // Neutral and coloured light, dim and above 1.
  const SampleImage xyz =
      test_support::make_sample_image(12, 10, 3, 32, true, [](uint32_t x, uint32_t y, uint32_t c) {
        // Runs from 0.05 at (0, 0) to 0.05 + 119 / 40 = 3.025 at (11, 9). It must stay above zero,
        // because the tolerance below is a share of the expected value and would vanish with it.
        const double level = 0.05 + (x + y * 12) / 40.0;
        // Z alone is tinted, by 0.6, 1.0 or 1.4 as x % 3 is 0, 1 or 2; subtracting the double 1.0
        // keeps the unsigned 0 from wrapping round.
        const double tint[3] = {1.0, 1.0, 1.0 + 0.4 * ((x % 3) - 1.0)};
        return level * tint[c];
      });
  test_support::ScratchDir dir;
  for (const bool luminance : {false, true}) {
    SCOPED_TRACE(luminance ? "LogL" : "LogLuv");
    const fs::path path = dir / "light.tif";
    test_support::write_logluv_tiff(path, xyz, luminance);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->color_model, ImageColorModel::kRGB);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    // Three components are expected even from LogL, whose file stores one sample a pixel. The loop
    // below steps through 32-bit floats in threes, so these checks are fatal.
    ASSERT_EQ(decoded->components, 3u);
    ASSERT_TRUE(decoded->floating);
    ASSERT_EQ(decoded->bits_per_component, 32u);
    EXPECT_EQ(decoded->color_model, ImageColorModel::kRGB);
    // The profile's colour space is RGB; its primaries are X, Y and Z.
    ASSERT_GE(decoded->icc.size(), 20u);
    // Bytes 16 to 19 of an ICC header name the data colour space in four characters, hence the
    // trailing blank; the size check before keeps this read in range.
    EXPECT_EQ(std::string(decoded->icc.begin() + 16, decoded->icc.begin() + 20), "RGB ");
    for (size_t i = 0; i < size_t{xyz.width} * xyz.height * 3; ++i) {
      // With LogL all three components are held against their pixel's Y: i = 5, the Z of pixel 1,
      // is compared with float 5 - 2 + 1 = 4.
      float got, want;
      std::memcpy(&got, decoded->pixels.data() + i * 4, 4);
      // LogL keeps Y alone, as a neutral.
      std::memcpy(&want, xyz.bytes.data() + (luminance ? i - i % 3 + 1 : i) * 4, 4);
      ASSERT_NEAR(got, want, want * kLogLuvRelativeError) << i;
    }
  }
}

}  // namespace tiff_forms_test
