/*
 * Tests the functions that work on a knot list, a flat vector of x, y pairs in curve units from 0
 * to 255. An index into it points at a knot's x, so it is even, and the y follows at index + 1.
 * The find functions return such an index or place, which the moving and inserting functions then
 * take; those edit the list in place and have to keep the inputs strictly rising and the values in
 * range.
 */
#include "app/settingspanel/curve_knots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(CurveKnots, ValidListsAreWholeOrderedAndInRange) {
  struct Case {
    SettingsCurve knots;
    bool valid;
  };
  // Inputs may be fractional but must strictly rise. The NaN case matters because comparisons with
  // NaN are false, so a test written only as "reject if out of range" would let it through.
  const Case cases[] = {
      {{0, 0, 255, 255}, true},
      {{0, 0, 100.5, 30, 255, 255}, true},
      {{0, 0}, false},                    // one knot
      {{0, 0, 255}, false},               // odd count
      {{0, 0, 0, 10}, false},             // x not rising
      {{10, 0, 5, 10, 255, 255}, false},  // x falling
      {{0, -1, 255, 255}, false},
      {{0, 0, 256, 255}, false},
      {{0, 0, std::nan(""), 9, 255, 255}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_knot_list(c.knots), c.valid);
}

TEST(CurveKnots, InterpolatedYIsALineForTwoKnotsAndTheDrawnCurveForMore) {
  // On the line from (10, 20) to (245, 230), x = 100 gives about 100.43.
  EXPECT_NEAR(interpolated_curve_y({10, 20, 245, 230}, 100.0), 20.0 + 90.0 * 210.0 / 235.0, 1e-9);
  EXPECT_EQ(interpolated_curve_y({0, 0}, 50.0), 0.0);
  // Three knots: the path samples the same interpolation, limited to 0..255.
  SettingsCurve knots{0, 0, 30, 250, 255, 255};
  std::vector<CurvePoint> path = curve_path(knots);
  bool overshoot_seen = false;
  for (const CurvePoint& p : path) {
    // Compares only at whole steps strictly between the ends, leaving out the knot at 30 itself.
    if (p.x > 0.0 && p.x < 255.0 && p.x == std::floor(p.x) && p.x != 30.0) {
      double y = interpolated_curve_y(knots, p.x);
      // Only the path is limited to the range; interpolated_curve_y returns the overshoot as it
      // is.
      EXPECT_EQ(p.y, std::clamp(y, 0.0, 255.0)) << p.x;
      overshoot_seen |= y > 255.0;
    }
  }
  // Without an overshoot the clamp above would never have been put to the test.
  EXPECT_TRUE(overshoot_seen);
}

TEST(CurveKnots, PathIsFlatOutsideTheEnds) {
  std::vector<CurvePoint> path = curve_path({20, 40, 200, 180});
  ASSERT_EQ(path.size(), 4u);
  EXPECT_EQ(path[0].x, 0.0);
  EXPECT_EQ(path[0].y, 40.0);
  // The flat run on the right ends at 256, one past the top input.
  EXPECT_EQ(path[3].x, 256.0);
  EXPECT_EQ(path[3].y, 180.0);
  // Three knots: whole steps from the first knot to the last.
  path = curve_path({10, 0, 128, 128, 255, 255});
  // Two points for the left edge and the first knot, 244 whole steps from 11 to 254, then two for
  // the last knot and the right edge: 248.
  EXPECT_EQ(path.size(), 2u + (255u - 11u) + 2u);
  EXPECT_EQ(path[2].x, 11.0);
}

TEST(CurveKnots, HitTestLooksAtXOnly) {
  SettingsCurve knots{10, 0, 100, 50, 200, 150, 250, 255};
  struct Case {
    double x;
    size_t hit;
  };
  // An inner knot is hit at less than 4 units, so 103.9 hits 100 and 104 does not. The end knots
  // also take a distance of exactly 4 (14 and 246) and anything beyond them, however far.
  const Case cases[] = {{0, 0},         {14, 0},    {14.5, kNoKnot}, {96.1, 2}, {103.9, 2},
                        {104, kNoKnot}, {196.5, 4}, {246, 6},        {300, 6}};
  for (const Case& c : cases) EXPECT_EQ(find_knot_near(knots, c.x), c.hit) << c.x;
  EXPECT_EQ(find_knot_near({}, 5.0), kNoKnot);
}

TEST(CurveKnots, MovesStopOneUnitShortOfNeighboursAndInsideTheRange) {
  SettingsCurve knots{0, 0, 100, 50, 200, 150, 255, 255};
  // The neighbour at 200 stops the move at 199, and the output 300 is held to 255.
  EXPECT_EQ(move_knot(knots, 2, 250, 300, false).x, 199.0);
  EXPECT_EQ(knots[3], 255.0);
  EXPECT_EQ(move_knot(knots, 2, -5, -5, false).x, 1.0);
  EXPECT_EQ(knots[3], 0.0);
  SettingsCurve two{0, 0, 255, 255};
  move_knot(two, 0, 300, 10, false);
  // The same one-unit gap holds between two end knots: 255 - 1 = 254, and below 254 + 1 = 255.
  EXPECT_EQ(two[0], 254.0);
  move_knot(two, 2, -1, 10, false);
  EXPECT_EQ(two[2], 255.0);
}

TEST(CurveKnots, EndMovesCarryTheInteriorUnlessAlone) {
  SettingsCurve knots{0, 0, 128, 64, 255, 255};
  move_knot(knots, 4, 200, 255, false);
  // Pulling the end from 255 to 200 scales the inner input to about 100.39. The end outputs did
  // not change, so the inner output stays 64.
  EXPECT_NEAR(knots[2], 128.0 * 200.0 / 255.0, 1e-4);
  EXPECT_EQ(knots[3], 64.0);
  SettingsCurve alone{0, 0, 128, 64, 255, 255};
  // The last argument true moves the end knot alone.
  move_knot(alone, 4, 200, 255, true);
  EXPECT_EQ(alone[2], 128.0);
  // Rescaling would put the middle knot at y = 465: it stays on the curve's range.
  SettingsCurve high{0, 100, 128, 255, 255, 150};
  // The output range goes from 100..150 to 0..150, so the middle would land at (255 - 100) x 150 /
  // 50 = 465 without the limit.
  move_knot(high, 0, 0, 0, false);
  EXPECT_EQ(high[3], 255.0);
  EXPECT_TRUE(is_valid_knot_list(high));
}

TEST(CurveKnots, BlackAndWhitePointsStretchTheInteriorInputs) {
  SettingsCurve knots{0, 0, 100, 80, 255, 255};
  set_curve_black_point(knots, 50);
  EXPECT_EQ(knots[0], 50.0);
  // The span above the black point shrinks from 255 to 205, which takes the input 100 to about
  // 130.39. Outputs are not touched.
  EXPECT_NEAR(knots[2], 100.0 * (255.0 - 50.0) / 255.0 + 50.0, 1e-4);
  EXPECT_EQ(knots[3], 80.0);
  set_curve_white_point(knots, 200);
  EXPECT_EQ(knots[4], 200.0);
  EXPECT_TRUE(is_valid_knot_list(knots));
  // A black point at or past the white end is kept one unit below it.
  SettingsCurve two{0, 0, 100, 255};
  set_curve_black_point(two, 180);
  EXPECT_EQ(two[0], 99.0);
  set_curve_white_point(two, 10);
  // The white point is held in the same way, one unit above the black end at 99.
  EXPECT_EQ(two[2], 100.0);
}

TEST(CurveKnots, PlacesByInputAndOutput) {
  SettingsCurve knots{0, 0, 60, 40, 120, 140, 255, 255};
  struct Case {
    double v;
    KnotPlace byInput;
    KnotPlace byOutput;
  };
  // When found is true the index is a knot within reach; otherwise it is where a new knot would be
  // inserted. For 58 the input 60 is near, so knot 2 is found, but the outputs 40 and 140 are both
  // far, so a knot would go in at 4.
  const Case cases[] = {
      {2, {0, true}, {0, true}},    {58, {2, true}, {4, false}}, {90, {4, false}, {4, false}},
      {137, {6, false}, {4, true}}, {252, {6, true}, {6, true}}, {40, {2, false}, {2, true}},
  };
  for (const Case& c : cases) {
    KnotPlace in = find_place_by_input(knots, c.v);
    KnotPlace out = find_place_by_output(knots, c.v);
    EXPECT_EQ(in.index, c.byInput.index) << c.v;
    EXPECT_EQ(in.found, c.byInput.found) << c.v;
    EXPECT_EQ(out.index, c.byOutput.index) << c.v;
    EXPECT_EQ(out.found, c.byOutput.found) << c.v;
  }
}

TEST(CurveKnots, PutKnotRefusesToBreakTheOrder) {
  SettingsCurve knots{0, 0, 100, 90, 101, 100, 255, 255};
  SettingsCurve before = knots;
  // Moving the knot at 100 to 103 would carry it past its neighbour at 101, so the call returns
  // false and the list must be unchanged.
  EXPECT_FALSE(put_knot(knots, {2, true}, 103, 127));
  EXPECT_EQ(knots, before);
  // With found false a knot is inserted at index 6, and 180 fits between 101 and 255.
  EXPECT_TRUE(put_knot(knots, {6, false}, 180, 127));
  EXPECT_EQ(knots, (SettingsCurve{0, 0, 100, 90, 101, 100, 180, 127, 255, 255}));
}

}  // namespace
