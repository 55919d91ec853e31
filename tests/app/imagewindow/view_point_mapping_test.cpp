/*
 * Checks how a point in the view becomes a point in the image under flips, rotation and scale, and
 * then what is read at such a point. dropperPoint turns the view point into an image position or
 * nothing, and imagePixelColor averages preview samples around an image point. Image points passed
 * to imagePixelColor have y upward, while buffer rows run from the top.
 */
#include "app/imagewindow/view_point_mapping.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/processor_services.h"

namespace {

TEST(ViewPointMappingTest, QuarterTurnsAndFlips) {
  struct Case {
    double rotation;
    bool flipH, flipV;
    double viewW, viewH;
    float scale;
    double x, y, wantX, wantY;
  };
  // Mirroring and quarter turns count from the last view pixel before scaling. With flipH, 400 - 1
  // - 100 = 299, and 299 / 0.5 = 598. At 90 degrees x comes from y: 400 - 1 - 20 = 379. Both flips
  // equal a half turn, so 270 with both gives the same point as 90 with none.
  const Case cases[] = {
      {0, false, false, 400, 300, 0.5f, 100, 50, 200, 100},
      {0, true, false, 400, 300, 0.5f, 100, 50, 598, 100},
      {90, false, false, 300, 400, 1.0f, 10, 20, 379, 10},
      {180, false, false, 300, 400, 1.0f, 10, 20, 289, 379},
      {270, false, false, 300, 400, 1.0f, 10, 20, 20, 289},
      {270, true, true, 300, 400, 1.0f, 10, 20, 379, 10},
  };
  for (const Case& c : cases) {
    ViewMapping m{c.flipH, c.flipV, c.rotation, c.viewW, c.viewH, 800, 600, c.scale};
    double x = c.x, y = c.y;
    convertViewPointToImagePoint(x, y, m);
    EXPECT_DOUBLE_EQ(x, c.wantX) << c.rotation << " " << c.flipH << c.flipV;
    EXPECT_DOUBLE_EQ(y, c.wantY) << c.rotation << " " << c.flipH << c.flipV;
  }
}

TEST(ViewPointMappingTest, AStraightenedImageMapsItsCornersBack) {
  // A 200 x 100 image turned by 30 degrees at scale 1: its bounding box is the view.
  const double a = 30 * 3.14159265358979 / 180;
  // About 223.2 x 186.6 for the 200 x 100 image.
  const double W = 200 * std::cos(a) + 100 * std::sin(a), H = 200 * std::sin(a) + 100 * std::cos(a);
  ViewMapping m{false, false, 30, W, H, 200, 100, 1.0f};
  // The image's centre stays at the view's centre.
  double x = W / 2, y = H / 2;
  convertViewPointToImagePoint(x, y, m);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 50, 1e-9);
}

TEST(ViewPointMappingTest, DropperPointsOutsideTheImageAreIgnored) {
  ViewMapping m{false, false, 0, 400, 300, 400, 300, 1.0f};
  const auto inside = dropperPoint(10, 290, m);
  ASSERT_TRUE(inside);
  EXPECT_DOUBLE_EQ(inside->x, 10);
  EXPECT_DOUBLE_EQ(inside->y, 10);  // counted from the top
  // Column 400 is already outside, as the last one is 399.
  EXPECT_FALSE(dropperPoint(400, 10, m));
  EXPECT_FALSE(dropperPoint(-1, 10, m));
  // This would be 0.5 above the top row.
  EXPECT_FALSE(dropperPoint(10, 300.5, m));
}

// A 4 x 4 buffer whose red sample is 1000 x column + 100 x row (rows from the top).
PreviewImage gridBuffer(uint64_t side) {
  PreviewImage buffer;
  buffer.width = buffer.height = side;
  // Row by row from the top, three samples a pixel; blue is full scale everywhere.
  for (uint64_t r = 0; r < side; ++r)
    for (uint64_t c = 0; c < side; ++c)
      buffer.pixels.insert(buffer.pixels.end(), {uint16_t(1000 * c + 100 * r), 0, 65535});
  return buffer;
}

TEST(PixelColorTest, SamplesAreAveragedWithEdgesRepeated) {
  const PreviewImage buffer = gridBuffer(4);
  const ViewMapping m{false, false, 0, 4, 4, 4, 4, 1.0f};
  struct Case {
    double x, y;  // image points, y upward
    int64_t size;
    double red;
  };
  // Point (1.2, 2.8) is column 1 and row 4 - 2.8 = 1.2, so row 1: 1000 + 100 = 1100. At the
  // corner, size 3 reads columns 0, 0, 1 and the same rows, giving 1100 / 3. Size 4 reaches two
  // cells each way, five in all: 0, 0, 0, 1, 2 averages 0.6, giving 600 + 60 = 660.
  const Case cases[] = {{1.2, 2.8, 1, 1100},   {1.2, 2.8, 3, 1100},
                        {0.1, 3.9, 3, 1100.0 / 3}, {0.1, 3.9, 4, 660},
                        {3.4, 0.6, 1, 3300}};
  for (const Case& c : cases) {
    const auto colour = imagePixelColor(buffer, false, c.x, c.y, m, 1.0, c.size);
    ASSERT_TRUE(colour) << c.x << "," << c.y;
    EXPECT_NEAR(colour->red * 65535, c.red, 1e-6) << c.x << "," << c.y << " size " << c.size;
    EXPECT_DOUBLE_EQ(colour->blue, 1.0);
  }
  EXPECT_FALSE(imagePixelColor(buffer, false, -0.5, 2, m, 1.0, 1));
  // The point itself must lie inside, even where a 3-wide sample would reach the image.
  EXPECT_FALSE(imagePixelColor(buffer, false, 2, 4.5, m, 1.0, 3));
  // A whole preview at half the image's size is read at half the position.
  const ViewMapping big{false, false, 0, 8, 8, 8, 8, 1.0f};
  // Both 2.2 / 2 = 1.1, so column 1 and row 1.
  EXPECT_NEAR(imagePixelColor(buffer, false, 2.2, 8 - 2.2, big, 1.0, 1)->red * 65535, 1100, 1e-6);
}

TEST(PixelColorTest, ReadoutsInEightAndSixteenBitLabels) {
  EXPECT_EQ(channelReadout(1.0, false), "255");
  EXPECT_EQ(channelReadout(1.0, true), "65535");
  // 0.5 x 255 = 127.5 rounds up.
  EXPECT_EQ(channelReadout(0.5, false), "128");
}

}  // namespace
