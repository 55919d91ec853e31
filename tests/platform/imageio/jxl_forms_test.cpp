// JPEG XL files of the less common forms read back through the image reader: CMYK comes with its
// black ink and its profile, and colours stored multiplied by alpha come divided out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jxl_form_files.h"
#include "tests/support/scratch_dir.h"

namespace jxl_forms_test {

namespace fs = std::filesystem;
using test_support::JxlForm;
using test_support::SampleImage;
using test_support::varied_image;

// The index counts samples. Any depth other than 8 is read as 16 bits in the machine's byte order.
uint32_t sample_of(const DecodedImage& image, uint64_t index) {
  if (image.bits_per_component == 8) return image.pixels[index];
  uint16_t value;
  std::memcpy(&value, image.pixels.data() + index * 2, sizeof value);
  return value;
}

// The two cases cover both depths, and CMYK with and without alpha. The files are lossless and the
// writer's inversion of the inks is undone on reading, so the decoded bytes must equal the source
// exactly.
TEST(JxlForms, CmykComesWithItsBlackInkAndProfile) {
  const struct {
    std::string name;
    SampleImage image;
  } cases[] = {
      {"8-bit CMYK with alpha", varied_image(21, 13, 5, 8)},
      {"16-bit CMYK", varied_image(19, 11, 4, 16)},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "cmyk.jxl";
    test_support::write_jxl_form(path, c.image, JxlForm::kCmyk);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->color_model, ImageColorModel::kCMYK);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->color_model, ImageColorModel::kCMYK);
    EXPECT_EQ(decoded->components, c.image.components);
    EXPECT_EQ(decoded->bits_per_component, c.image.bits);
    EXPECT_TRUE(std::ranges::equal(decoded->pixels, c.image.bytes));
    // Bytes 16 to 19 of an ICC header name the profile's colour space. The size is asserted first
    // because the next line forms iterators that far in.
    ASSERT_GE(decoded->icc.size(), 20u);
    EXPECT_EQ(std::string(decoded->icc.begin() + 16, decoded->icc.begin() + 20), "CMYK");
    // A reduced picture picks its pixels from the same inks.
    const auto reduced = decode_image_source_thumbnail(path, 6);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->components, c.image.components);
    for (uint64_t y = 0; y < reduced->height; ++y)
      for (uint64_t x = 0; x < reduced->width; ++x)
        for (uint32_t k = 0; k < reduced->components; ++k) {
          // The same index function gives the expected source pixel, so the samples can be
          // compared for equality; a thumbnail that averaged neighbours would fail.
          const uint64_t sx = nearest_source_index(x, reduced->width, decoded->width);
          const uint64_t sy = nearest_source_index(y, reduced->height, decoded->height);
          ASSERT_EQ(sample_of(*reduced, (y * reduced->width + x) * reduced->components + k),
                    sample_of(*decoded, (sy * decoded->width + sx) * decoded->components + k));
        }
  }
}

TEST(JxlForms, PremultipliedColoursComeDividedByAlpha) {
  // Alpha from a quarter to full: the stored products keep each colour to a few steps.
  const SampleImage straight =
      test_support::make_sample_image(17, 9, 4, 16, false, [](uint32_t x, uint32_t y, uint32_t c) {
        // Sixty alpha levels run from 16384 to 16384 + 59 * 820 = 64764. None is 0, where the
        // colour could not be recovered by division.
        if (c == 3) return 16384.0 + (x * 9 + y * 5) % 60 * 820.0;
        // The remainder runs from 0 to 96, so dividing by 96 spans the whole 16-bit range. Pixel
        // (0, 0) has 29 / 96 of full scale in its second component, about 19797.
        return ((x * 7 + y * 13 + c * 29) % 97) / 96.0 * 65535.0;
      });
  test_support::ScratchDir dir;
  const fs::path path = dir / "premultiplied.jxl";
  test_support::write_jxl_form(path, straight, JxlForm::kPremultiplied);
  const auto decoded = decode_image_source(path);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->components, 4u);
  ASSERT_EQ(decoded->bits_per_component, 16u);
  uint16_t expected[4];
  for (uint64_t pixel = 0; pixel < uint64_t{straight.width} * straight.height; ++pixel) {
    std::memcpy(expected, straight.bytes.data() + pixel * 8, sizeof expected);
    // Storing a product rounds it by up to half a step, and dividing by an alpha of about a
    // quarter widens that to 2 steps. Further rounding adds a little, hence the tolerance of 4.
    for (uint32_t c = 0; c < 4; ++c)
      ASSERT_LE(std::abs(static_cast<int>(sample_of(*decoded, pixel * 4 + c)) - expected[c]), 4)
          << pixel << " " << c;
  }
}

}  // namespace jxl_forms_test
