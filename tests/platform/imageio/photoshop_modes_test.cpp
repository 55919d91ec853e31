// Photoshop documents in the modes beside grey, RGB, CMYK and Lab: indexed ones develop through
// their palette, bitmaps with a set bit black; the other modes and damaged headers are refused
// for what they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

constexpr uint32_t kPsdWidth = 11, kPsdHeight = 5;

// Indices 0 to 3 over the frame, or grey 0 and 255 for a bitmap.
SampleImage psd_indices(uint8_t scale) {
  return test_support::make_sample_image(
      kPsdWidth, kPsdHeight, 1, 8, false,
      [=](uint32_t x, uint32_t y, uint32_t) { return double((x * 3 + y) % 4 * scale); });
}

// A palette of 256 colours, entry i (i, 255 - i, 7 i), as Photoshop stores it: planes.
std::vector<uint8_t> psd_palette_planes() {
  std::vector<uint8_t> planes(768);
  for (int i = 0; i < 256; ++i) {
    planes[i] = static_cast<uint8_t>(i);
    planes[256 + i] = static_cast<uint8_t>(255 - i);
    planes[512 + i] = static_cast<uint8_t>(i * 7);
  }
  return planes;
}

TEST(PhotoshopModes, IndexedAndBitmapDocumentsDevelop) {
  test_support::ScratchDir dir;
  const struct {
    std::string name;
    uint16_t mode;
    bool packbits;
    ImageColorModel model;
    uint32_t components, depth;
  } cases[] = {
      {"indexed.psd", 2, false, ImageColorModel::kRGB, 3, 8},
      {"indexedpacked.psd", 2, true, ImageColorModel::kRGB, 3, 8},
      {"bitmap.psd", 0, false, ImageColorModel::kGray, 1, 1},
      {"bitmappacked.psd", 0, true, ImageColorModel::kGray, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool indexed = c.mode == 2;
    const SampleImage image = psd_indices(indexed ? 1 : 85);
    test_support::PsdOptions options;
    options.mode = c.mode;
    options.packbits = c.packbits;
    if (indexed) options.color_mode_data = psd_palette_planes();
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, test_support::psd_bytes(image, options));
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->color_model, c.model);
    EXPECT_EQ(properties->depth, c.depth);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->components, c.components);
    EXPECT_EQ(decoded->bits_per_component, 8u);
    const auto palette = psd_palette_planes();
    for (uint64_t i = 0; i < uint64_t{kPsdWidth} * kPsdHeight; ++i) {
      const uint8_t stored = image.bytes[i];
      if (indexed) {
        for (uint32_t k = 0; k < 3; ++k)
          ASSERT_EQ(decoded->pixels[i * 3 + k], palette[k * 256 + stored]) << i;
      } else {
        // Only grey 0 is written as a set bit, which is black; the rest is white.
        ASSERT_EQ(decoded->pixels[i], stored == 0 ? 0 : 255) << i;
      }
    }
  }
}

// Each refusal names what the document is.
TEST(PhotoshopModes, RefusalsNameTheirReason) {
  test_support::ScratchDir dir;
  const struct {
    std::string name;
    uint16_t mode;
    uint32_t bits;
    std::vector<uint8_t> color_mode_data;
    uint16_t palette_count;
    ImageSourceDefect defect;
    std::string form;
  } cases[] = {
      // Indices 0 to 3 against a table of three colours in use.
      {"pastpalette.psd", 2, 8, psd_palette_planes(), 3, ImageSourceDefect::kIndexPastPalette, ""},
      {"shortpalette.psd", 2, 8, std::vector<uint8_t>(96), 0, ImageSourceDefect::kUnreadableData,
       ""},
      {"indexed16.psd", 2, 16, psd_palette_planes(), 0, ImageSourceDefect::kUnreadableData, ""},
      {"unknownmode.psd", 5, 8, {}, 0, ImageSourceDefect::kUnreadableData, ""},
      {"multichannel.psd",
       7,
       8,
       {},
       0,
       ImageSourceDefect::kFormNotDecoded,
       "a multichannel Photoshop document"},
      {"duotone.psd",
       8,
       8,
       {},
       0,
       ImageSourceDefect::kFormNotDecoded,
       "a duotone Photoshop document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::PsdOptions options;
    options.mode = c.mode;
    options.color_mode_data = c.color_mode_data;
    options.palette_count = c.palette_count;
    const SampleImage image = c.bits == 8 ? psd_indices(1)
                                          : test_support::make_sample_image(
                                                kPsdWidth, kPsdHeight, 1, 16, false,
                                                [](uint32_t, uint32_t, uint32_t) { return 1.0; });
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, test_support::psd_bytes(image, options));
    EXPECT_FALSE(decode_image_source(path));
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, ImageSourceType::kPhotoshop);
    EXPECT_EQ(refusal->defect, c.defect);
    EXPECT_FALSE(refusal->truncated);
    EXPECT_EQ(refusal->undecoded_form ? std::string(refusal->undecoded_form) : "", c.form);
  }
}

}  // namespace
