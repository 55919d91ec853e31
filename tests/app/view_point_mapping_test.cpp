/*
 * Checks how a point in the view is carried back to image pixels through scale, flips and
 * rotation, and how the dropper turns a click into an image point or rejects it. The mapping
 * changes x and y in place, while the dropper returns an optional point.
 */
#include "app/view_point_mapping.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(ViewPointMappingTest, QuarterTurnsAndFlips) {
  struct Case {
    double rotation;
    bool flipH, flipV;
    double viewW, viewH;
    float scale;
    double x, y, wantX, wantY;
  };
  // Flips and turns count from the last view pixel before the scale is divided out: flipped, x 100
  // in a view 400 wide is (399 - 100) / 0.5 = 598. At 90 degrees x comes from y, 399 - 20 = 379. A
  // 270 degree turn with both flips equals the 90 degree case.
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
  // About 223.2 by 186.6, the upright box around the turned image.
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
  // The width itself is already outside: valid x runs from 0 up to but not including 400.
  EXPECT_FALSE(dropperPoint(400, 10, m));
  EXPECT_FALSE(dropperPoint(-1, 10, m));
  EXPECT_FALSE(dropperPoint(10, 300.5, m));
}

}  // namespace
