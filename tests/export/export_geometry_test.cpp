#include "export/export_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pixels of an image named by one value each (all three samples equal), row by row.
std::vector<uint16_t> image_of(const std::vector<uint16_t>& names) {
  std::vector<uint16_t> pixels;
  for (uint16_t name : names)
    pixels.insert(pixels.end(), {name, uint16_t(name + 1), uint16_t(name + 2)});
  return pixels;
}

TEST(ExportGeometry, RotatedSizes) {
  EXPECT_EQ(getRotatedSize({100, 50}, 90), (QVSize{50, 100}));
  EXPECT_EQ(getRotatedSize({100, 50}, 270), (QVSize{50, 100}));
  EXPECT_EQ(getRotatedSize({100, 50}, 180), (QVSize{100, 50}));
  EXPECT_EQ(getRotatedSize({100, 50}, 0), (QVSize{100, 50}));
  const QVSize turned = getRotatedSize({100, 50}, 30);
  EXPECT_NEAR(turned.width, 111.60, 0.01);
  EXPECT_NEAR(turned.height, 93.30, 0.01);
}

TEST(ExportGeometry, QuarterTurnsOfATwoByOneImage) {
  const auto source = image_of({10, 20});  // [A B]
  std::vector<uint16_t> turned(source.size());
  ASSERT_EQ(rgb48_rotate_cw(source, 2, 1, turned), 0);
  EXPECT_EQ(turned, image_of({10, 20}));  // A on top of B
  ASSERT_EQ(rgb48_rotate_ccw(source, 2, 1, turned), 0);
  EXPECT_EQ(turned, image_of({20, 10}));  // B on top of A
}

TEST(ExportGeometry, TurnsAndFlipsOfAThreeByThreeImage) {
  // 1 2 3
  // 4 5 6
  // 7 8 9
  const std::vector<uint16_t> names = {100, 200, 300, 400, 500, 600, 700, 800, 900};
  struct Case {
    const char* name;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {"cw", {700, 400, 100, 800, 500, 200, 900, 600, 300}},
      {"ccw", {300, 600, 900, 200, 500, 800, 100, 400, 700}},
      {"180", {900, 800, 700, 600, 500, 400, 300, 200, 100}},
      {"flip horizontal", {300, 200, 100, 600, 500, 400, 900, 800, 700}},
      {"flip vertical", {700, 800, 900, 400, 500, 600, 100, 200, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> pixels = image_of(names);
    std::vector<uint16_t> turned(pixels.size());
    const std::string name = c.name;
    int result = -5;
    if (name == "cw") result = rgb48_rotate_cw(pixels, 3, 3, turned);
    if (name == "ccw") result = rgb48_rotate_ccw(pixels, 3, 3, turned);
    if (name == "180") result = rgb48_rotate_180(pixels, 3, 3);
    if (name == "flip horizontal") result = rgb48_flip_horizontal(pixels, 3, 3);
    if (name == "flip vertical") result = rgb48_flip_vertical(pixels, 3, 3);
    ASSERT_EQ(result, 0);
    const bool in_place = name != "cw" && name != "ccw";
    EXPECT_EQ(in_place ? pixels : turned, image_of(c.expected));
  }
}

TEST(ExportGeometry, QuarterTurnsCrossTileBoundaries) {
  // 300 x 40 spans two tiles each way; turning four times clockwise gives the image back, and
  // clockwise then counter-clockwise too.
  const uint32_t width = 300, height = 40;
  std::vector<uint16_t> pixels(width * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 7919);
  std::vector<uint16_t> a(pixels.size()), b(pixels.size());
  ASSERT_EQ(rgb48_rotate_cw(pixels, width, height, a), 0);
  // The first source row becomes the last destination column, top-down.
  for (uint32_t x = 0; x < width; ++x) {
    EXPECT_EQ(a[(x * height + height - 1) * 3], pixels[x * 3]);
  }
  ASSERT_EQ(rgb48_rotate_ccw(a, height, width, b), 0);
  EXPECT_EQ(b, pixels);
  ASSERT_EQ(rgb48_rotate_cw(a, height, width, b), 0);
  std::vector<uint16_t> half = pixels;
  ASSERT_EQ(rgb48_rotate_180(half, width, height), 0);
  EXPECT_EQ(b, half);
}

TEST(ExportGeometry, BuffersTooSmallForTheImageAreRefusedUntouched) {
  std::vector<uint16_t> pixels = image_of({1, 2, 3, 4, 5});
  const auto before = pixels;
  std::vector<uint16_t> turned(pixels.size());
  EXPECT_EQ(rgb48_flip_horizontal(pixels, 3, 2), kGeometryBadBuffer);
  EXPECT_EQ(rgb48_flip_vertical(pixels, 2, 3), kGeometryBadBuffer);
  EXPECT_EQ(rgb48_rotate_180(pixels, 6, 1), kGeometryBadBuffer);
  EXPECT_EQ(rgb48_rotate_cw(pixels, 3, 2, turned), kGeometryBadBuffer);
  EXPECT_EQ(rgb48_rotate_ccw(pixels, 5, 1, std::span<uint16_t>(turned).first(12)),
            kGeometryBadBuffer);
  EXPECT_EQ(pixels, before);
  EXPECT_EQ(rgb48_rotate_cw(pixels, 0, 5, turned), 0);  // an empty image is nothing to do
}

TEST(ExportGeometry, CropViewsShareThePixelsAndStayInsideTheImage) {
  std::vector<uint8_t> bytes(100 * 10);
  const ImageBuffer image{bytes.data(), 10, 20, 100};  // 20 x 10 pixels of 4 bytes, padded rows
  struct Case {
    ExportCrop crop;
    int64_t row, column, width, height;
  };
  const Case cases[] = {
      {{2, 3, 5, 4}, 3, 2, 5, 4},      // lower-left origin: rows 3..6 from the top
      {{0, 0, 20, 10}, 0, 0, 20, 10},  // the whole image
      {{1.5, 0.4, 4.4, 2.6}, 7, 2, 4, 3},
      {{15, 8, 10, 5}, 0, 15, 5, 2},  // reaches past the top right: cut to the image
      {{-3, -2, 4, 4}, 8, 0, 1, 2},   // starts left of and below the image
      {{25, 0, 5, 5}, 5, 20, 0, 5},   // misses the image: no width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crop.x);
    const ImageBuffer view = exportCropView(image, 4, c.crop);
    EXPECT_EQ(view.data, bytes.data() + c.row * 100 + c.column * 4);
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    EXPECT_EQ(view.row_bytes, 100);
    EXPECT_LE(c.row + view.height, 10);
    EXPECT_LE(c.column + view.width, 20);
  }
}

}  // namespace
