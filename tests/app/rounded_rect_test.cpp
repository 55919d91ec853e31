/*
 * Checks rounded rectangle geometry: the radius actually used, the empty and square-cornered
 * paths, and the path with arcs. Points are compared step by step, so the starting point and
 * direction are fixed as well as the shape.
 */
#include "app/rounded_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kind = PathStep::Kind;

TEST(RoundedRectTest, TheRadiusIsAtMostHalfTheShorterSide) {
  // Zero, negative and NaN radii have to come out as 0; a NaN result would fail the comparison.
  const struct {
    double width, height, radius, used;
  } cases[] = {{100, 20, 15, 10}, {20, 100, 15, 10}, {100, 100, 15, 15}, {100, 20, 0, 0},
               {100, 20, -3, 0},  {100, 20, std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(roundedRectRadius(c.width, c.height, c.radius), c.used)
        << c.width << " x " << c.height << " r " << c.radius;
}

TEST(RoundedRectTest, EmptyAndPlainRectangles) {
  EXPECT_TRUE(roundedRectPath(0, 0, 0, 20, 5).empty());
  EXPECT_TRUE(roundedRectPath(0, 0, 20, -1, 5).empty());
  const std::vector<PathStep> plain = roundedRectPath(1, 2, 10, 20, 0);
  ASSERT_EQ(plain.size(), 5u);
  // Starts at (x, y + height), here (1, 2 + 20), and reaches x + width = 11.
  const PathPoint corners[] = {{1, 22}, {1, 2}, {11, 2}, {11, 22}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plain[i].kind, i == 0 ? Kind::Move : Kind::Line);
    EXPECT_EQ(plain[i].points[0], corners[i]);
  }
  EXPECT_EQ(plain[4].kind, Kind::Close);
}

TEST(RoundedRectTest, CornersAreQuarterCirclesOfTheUsedRadius) {
  // 100 x 20 with radius 15 rounds with 10: the top corners' arcs meet the sides at their middle.
  const std::vector<PathStep> path = roundedRectPath(0, 0, 100, 20, 15);
  // One move, four pairs of line and arc, and one close: 1 + 4 * 2 + 1.
  ASSERT_EQ(path.size(), 10u);
  EXPECT_EQ(path.front().kind, Kind::Move);
  EXPECT_EQ(path.front().points[0], (PathPoint{50, 20}));
  EXPECT_EQ(path.back().kind, Kind::Close);
  // The short sides are used up by the arcs, so the second and fourth lines have no length but are
  // still steps: the second ends at (0, 10), where the first arc ended.
  const PathPoint lineEnds[] = {{10, 20}, {0, 10}, {90, 0}, {100, 10}};
  const PathPoint arcEnds[] = {{0, 10}, {10, 0}, {100, 10}, {90, 20}};
  const PathPoint centres[] = {{10, 10}, {10, 10}, {90, 10}, {90, 10}};
  for (size_t corner = 0; corner < 4; ++corner) {
    const PathStep& line = path[1 + corner * 2];
    const PathStep& arc = path[2 + corner * 2];
    ASSERT_EQ(line.kind, Kind::Line);
    EXPECT_EQ(line.points[0], lineEnds[corner]) << corner;
    ASSERT_EQ(arc.kind, Kind::Cubic);
    EXPECT_EQ(arc.points[2], arcEnds[corner]) << corner;
    // The curve's middle lies on the circle about the corner's centre.
    const PathPoint a = line.points[0], b = arc.points[0], c = arc.points[1], d = arc.points[2];
    // A cubic curve at its halfway parameter weights its four points 1, 3, 3, 1 over 8.
    const double mx = (a.x + 3 * b.x + 3 * c.x + d.x) / 8, my = (a.y + 3 * b.y + 3 * c.y + d.y) / 8;
    EXPECT_NEAR(std::hypot(mx - centres[corner].x, my - centres[corner].y), 10, 1e-3) << corner;
  }
}

}  // namespace
