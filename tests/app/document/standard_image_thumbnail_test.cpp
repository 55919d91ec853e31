// The thumbnail a standard image brings: its size, packed 8-bit RGB, and the samples of each
// layout shown as 8-bit values.
#include "app/document/standard_image_thumbnail.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/document/standard_image_identification.h"
#include "tests/app/standard_image_record.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using Record = app_test::StandardImageRecord;

// Fills a width by height image with one repeated pixel, whose component count is the length of
// `samples`. `Sample` has to be as wide as `bits` says, since nothing here compares them; half
// floats are therefore passed as their uint16_t bit patterns.
template <class Sample>
DecodedImage flat(uint32_t width, uint32_t height, std::vector<Sample> samples, uint32_t bits,
                  bool floating, ImageColorModel model) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.components = static_cast<uint32_t>(samples.size());
  image.bits_per_component = bits;
  image.floating = floating;
  image.color_model = model;
  // Rows are packed without padding: five RGBA pixels of 16 bits take 5 * 4 * 2 = 40 bytes.
  // Widening `width` first keeps the product in 64 bits.
  image.row_bytes = uint64_t{width} * samples.size() * sizeof(Sample);
  image.pixels.resize(image.row_bytes * height);
  // Steps one whole pixel at a time. The buffer's size is a multiple of the pixel's, so the last
  // copy ends exactly at its end.
  for (uint64_t at = 0; at < image.pixels.size(); at += samples.size() * sizeof(Sample))
    std::memcpy(image.pixels.data() + at, samples.data(), samples.size() * sizeof(Sample));
  return image;
}

// Flat images make the expected colour independent of position, so a wrong value points to the
// sample conversion and a wrong size or length to the packing.
TEST(StandardImageThumbnail, EachLayoutShowsAs8BitRgb) {
  using M = ImageColorModel;
  struct Case {
    std::string name;
    DecodedImage image;
    std::array<uint8_t, 3> rgb;
  };
  // Integer samples scale by their range: 32896 / 257 = 128, and the fourth RGBA sample is
  // dropped. Floats are taken as linear light and go through the sRGB curve: 0.2158605 gives 128,
  // and 4.0 is clipped to 255. As half floats 0x3C00 is 1.0 and 0x3000 is 0.125, which the curve
  // takes to 99. CMYK counts ink, so full magenta alone removes green.
  const Case cases[] = {
      {"8-bit RGB", flat<uint8_t>(5, 3, {200, 100, 50}, 8, false, M::kRGB), {200, 100, 50}},
      {"16-bit RGBA", flat<uint16_t>(5, 3, {65535, 0, 32896, 7}, 16, false, M::kRGB),
       {255, 0, 128}},
      {"grey", flat<uint8_t>(5, 3, {77}, 8, false, M::kGray), {77, 77, 77}},
      {"float: linear light", flat<float>(5, 3, {1.0f, 0.2158605f, 4.0f}, 32, true, M::kRGB),
       {255, 128, 255}},
      {"half floats", flat<uint16_t>(5, 3, {0x3C00, 0x3000, 0}, 16, true, M::kRGB),
       {255, 99, 0}},
      {"CMYK inks", flat<uint8_t>(5, 3, {0, 255, 0, 0}, 8, false, M::kCMYK), {255, 0, 255}},
      {"CMYK black", flat<uint8_t>(5, 3, {0, 0, 0, 255}, 8, false, M::kCMYK), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Record record;
    store_standard_image_thumbnail(c.image, &record.info);
    ASSERT_NE(record.info.thumbnail.thumb_data, nullptr) << c.name;
    EXPECT_EQ(record.info.thumbnail.thumb_width, 5) << c.name;
    EXPECT_EQ(record.info.thumbnail.thumb_height, 3) << c.name;
    // Tight packing: 5 pixels of 3 bytes make a row of 15, and 3 such rows make 45, whatever the
    // source's component count or sample width.
    EXPECT_EQ(record.info.thumbnail.thumb_row_bytes, 15) << c.name;
    EXPECT_EQ(record.info.thumbnail.thumb_length, 45u) << c.name;
    EXPECT_EQ(record.info.thumbnail.thumb_bps, 8) << c.name;
    EXPECT_EQ(record.info.thumbnail.thumb_spp, 3) << c.name;
    // The last pixel of the last row, so that a wrong row step or a conversion that stops early
    // shows.
    EXPECT_EQ(record.thumbnail_pixel(4, 2), c.rgb) << c.name;
  }
  // Layouts the engine leaves unconverted show nothing.
  const DecodedImage unshown[] = {flat<uint16_t>(5, 3, {0x3C00, 0x3C00}, 16, true, M::kGray),
                                  flat<float>(5, 3, {0.5f, 0, 0, 0}, 32, true, M::kCMYK),
                                  flat<uint32_t>(5, 3, {1, 2, 3}, 32, false, M::kRGB)};
  for (const DecodedImage& image : unshown) {
    // A fresh record for each image, so that a null pointer and zero width can't be hidden by, or
    // left over from, an earlier thumbnail.
    Record none;
    store_standard_image_thumbnail(image, &none.info);
    EXPECT_EQ(none.info.thumbnail.thumb_data, nullptr);
    EXPECT_EQ(none.info.thumbnail.thumb_width, 0);
  }
}

// A large image without a thumbnail of its own gets one of at most 448 pixels on its long
// side, and a small one keeps its size.
TEST(StandardImageThumbnail, IdentificationReducesToTheLimit) {
  test_support::ScratchDir dir;
  const auto image = [](uint32_t width, uint32_t height) {
    return test_support::make_sample_image(width, height, 3, 8, false,
                                           [](uint32_t x, uint32_t, uint32_t c) {
                                             // Two flat areas meeting at column 100. The corner
                                             // pixels checked below lie well inside them even
                                             // after reduction (at 1200 to 448 the edge falls near
                                             // column 37), so averaging neighbours leaves their
                                             // values exact. The right area differs per channel,
                                             // which shows a swapped channel order.
                                             return x < 100 ? 10.0 : 100.0 + c;
                                           });
  };
  struct Case {
    uint32_t width, height;
    int32_t thumb_width, thumb_height;
  };
  // The long side becomes 448 and the other is rounded to nearest: 800 * 448 / 1200 = 298.67 gives
  // 299, and 300 * 448 / 900 = 149.33 gives 149. The last case is under the limit on both sides
  // and isn't enlarged.
  const Case cases[] = {{1200, 800, 448, 299}, {300, 900, 149, 448}, {200, 120, 200, 120}};
  for (const Case& c : cases) {
    const auto path = dir / "big.png";
    test_support::write_png(path, image(c.width, c.height));
    Record record;
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
    EXPECT_EQ(record.info.thumbnail.thumb_width, c.thumb_width) << c.width;
    EXPECT_EQ(record.info.thumbnail.thumb_height, c.thumb_height) << c.width;
    EXPECT_EQ(record.thumbnail_pixel(0, 0), (std::array<uint8_t, 3>{10, 10, 10}));
    EXPECT_EQ(record.thumbnail_pixel(c.thumb_width - 1, 0), (std::array<uint8_t, 3>{100, 101, 102}));
  }
}

// Identification reduces while it decodes; for formats whose rows are streamed its thumbnail is
// the one the full decode gives, pixel for pixel.
TEST(StandardImageThumbnail, IdentificationShowsWhatTheFullDecodeShows) {
  test_support::ScratchDir dir;
  const auto image = [](uint32_t components, uint32_t bits) {
    return test_support::make_sample_image(
        1201, 803, components, bits, false, [=](uint32_t x, uint32_t y, uint32_t c) {
          // The remainder runs from 0 to 96, so dividing by 96 covers the full sample range.
          // Neighbouring pixels differ, and 1201 by 803 doesn't reduce by a whole factor, so a
          // slightly different choice or weighting of source pixels would change the result.
          return ((x * 7 + y * 13 + c * 29) % 97) / 96.0 * (bits == 16 ? 65535.0 : 255.0);
        });
  };
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> write;
  };
  // The writers hold `image` by reference and run in the loop below, while it is still alive. An
  // interlaced PNG delivers its rows over several passes and a tiled TIFF stores blocks instead of
  // rows, so neither file is laid out as plain successive rows.
  const Case cases[] = {
      {"interlaced16.png",
       [&](const auto& path) { test_support::write_png(path, image(4, 16), {.interlaced = true}); }},
      {"grey8.png", [&](const auto& path) { test_support::write_png(path, image(1, 8)); }},
      {"tiled16.tif",
       [&](const auto& path) {
         test_support::TiffOptions options;
         options.tiled = true;
         test_support::write_tiff(path, image(3, 16), options);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    c.write(path);
    // Two records, one filled by each route, so neither can pass on the other's pixels.
    Record identified, expected;
    ASSERT_EQ(identify_standard_image(path.c_str(), &identified.info, true, false), 0);
    const auto full = decode_image_source(path);
    ASSERT_TRUE(full);
    store_standard_image_thumbnail(*full, &expected.info);
    const auto& shown = identified.info.thumbnail;
    // These stop the test on a mismatch, because the comparison below reads `thumb_length` bytes
    // from both buffers and would run past the shorter one.
    ASSERT_EQ(shown.thumb_width, expected.info.thumbnail.thumb_width);
    ASSERT_EQ(shown.thumb_height, expected.info.thumbnail.thumb_height);
    ASSERT_EQ(shown.thumb_length, expected.info.thumbnail.thumb_length);
    EXPECT_EQ(std::memcmp(shown.thumb_data, expected.info.thumbnail.thumb_data, shown.thumb_length),
              0);
  }
}

}  // namespace
