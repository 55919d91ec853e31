/*
 * Checks two pieces of curve arithmetic against values worked out by hand. The first evaluates a
 * curve by blending the parabolas through neighbouring triples of knots and extends the end
 * parabolas outside the knots. The second solves for the second derivatives of a cubic spline
 * under a chosen condition at each end, and returns an empty result when the knots or conditions
 * cannot be used.
 */
#include "platform/imaging/curve_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Knots = std::vector<double>;

// The concrete Knots parameters let the tests pass braced lists.
double value_at(const Knots& x, const Knots& y, double X) { return curve_value_at(x, y, X); }

TEST(CurveValueAt, ThreeKnotsGiveTheirParabolaEverywhere) {
  const Knots x = {0, 1, 3}, y = {0, 1, 9};  // y = x^2
  for (const double X : {-1.0, 0.5, 1.0, 2.0, 3.0, 5.0}) {
    EXPECT_DOUBLE_EQ(value_at(x, y, X), X * X) << X;
  }
}

// Two knots do not fall back to a line: the answer is 0, not 5.5.
TEST(CurveValueAt, FewerThanThreeKnotsGiveZero) {
  EXPECT_EQ(value_at({0, 1}, {5, 6}, 0.5), 0.0);
  EXPECT_EQ(value_at({}, {}, 0.5), 0.0);
}

TEST(CurveValueAt, PassesThroughEveryKnot) {
  // The levels dip from 40 to 35, so the knots are met even where the curve is not monotone.
  const Knots x = {0, 20, 50, 130, 200, 255}, y = {10, 40, 35, 180, 210, 250};
  for (size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(value_at(x, y, x[k]), y[k], 1e-9) << k;
}

TEST(CurveValueAt, CollinearKnotsGiveTheLineAlsoOutside) {
  const Knots x = {0, 10, 30, 60, 100}, y = {5, 25, 65, 125, 205};  // 2x + 5
  for (const double X : {-20.0, 0.0, 7.0, 45.0, 99.0, 150.0}) {
    EXPECT_NEAR(value_at(x, y, X), 2 * X + 5, 1e-9) << X;
  }
}

TEST(CurveValueAt, ExtrapolatesTheEndParabolas) {
  const Knots x = {0, 1, 2, 3}, y = {0, 1, 4, 10};
  EXPECT_DOUBLE_EQ(value_at(x, y, -1.0), 1.0);  // through knots 0, 1, 2: X^2
  // Through knots 1, 2, 3: 1 + (X - 1)(3 + (X - 2) 1.5); at 4: 1 + 3 (3 + 3) = 19.
  EXPECT_DOUBLE_EQ(value_at(x, y, 4.0), 19.0);
}

TEST(CurveValueAt, BlendsTheTwoParabolasAcrossAnInnerSegment) {
  const Knots x = {0, 1, 2, 4}, y = {0, 1, 4, 0};
  // At 1.5, halfway across segment 1: the mean of the parabolas through knots 0-2 and 1-3.
  const double left = 2.25;
  // Newton's form on knots 1, 2 and 3: s1 is the slope from knot 1 to 2, s2 from knot 1 to 3, and
  // q = -5/3 their divided difference. The right parabola gives about 2.917 and the mean about
  // 2.583.
  const double s1 = 3.0, s2 = (0.0 - 1.0) / 3.0, q = (s2 - s1) / 2.0;
  const double right = 1.0 + 0.5 * (s1 + (1.5 - 2.0) * q);
  EXPECT_DOUBLE_EQ(value_at(x, y, 1.5), 0.5 * left + 0.5 * right);
}

TEST(CurveValueAt, AParabolaOverARepeatedAbscissaCountsAsZero) {
  const Knots x = {0, 1, 2, 2}, y = {0, 1, 4, 4};
  EXPECT_DOUBLE_EQ(value_at(x, y, 1.5), 0.5 * 2.25);  // the right parabola contributes 0
}

// The arguments after the knots are the left and right condition codes, then their values. Codes 0
// to 2 are used below; 3 and -1 are refused, as are a single knot and abscissas that repeat or
// decrease.
TEST(SplineSecondDerivatives, RefusesUnusableKnotsAndConditions) {
  EXPECT_FALSE(spline_second_derivatives(Knots{0}, Knots{0}, 0, 0, 0, 0));
  EXPECT_FALSE(spline_second_derivatives(Knots{0, 1, 1, 2}, Knots{0, 1, 2, 3}, 2, 2, 0, 0));
  EXPECT_FALSE(spline_second_derivatives(Knots{0, 2, 1}, Knots{0, 1, 2}, 2, 2, 0, 0));
  EXPECT_FALSE(spline_second_derivatives(Knots{0, 1, 2}, Knots{0, 1, 2}, 3, 2, 0, 0));
  EXPECT_FALSE(spline_second_derivatives(Knots{0, 1, 2}, Knots{0, 1, 2}, 2, -1, 0, 0));
}

// With two knots both ends state the same equation, M0 = M1, which leaves the system undetermined.
// The answer is zeros, and the values 5 have no effect.
TEST(SplineSecondDerivatives, TwoKnotsWithEqualCurvatureEndsAreZero) {
  EXPECT_EQ(spline_second_derivatives(Knots{0, 3}, Knots{1, 7}, 0, 0, 5, 5), (Knots{0, 0}));
}

TEST(SplineSecondDerivatives, TwoKnotsClampedSolveTheTwoByTwoSystem) {
  // (2/3) M0 + (1/3) M1 = 1 - 0 and (1/3) M0 + (2/3) M1 = 0 - 1.
  const auto m = spline_second_derivatives(Knots{0, 2}, Knots{0, 2}, 1, 1, 0.0, 0.0);
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[0], 3.0, 1e-12);
  EXPECT_NEAR((*m)[1], -3.0, 1e-12);
}

TEST(SplineSecondDerivatives, NaturalEndsAndEqualCurvatureEnds) {
  const auto natural = spline_second_derivatives(Knots{0, 1, 2}, Knots{0, 1, 0}, 2, 2, 0.0, 0.0);
  ASSERT_TRUE(natural);
  EXPECT_NEAR((*natural)[0], 0.0, 1e-12);
  EXPECT_NEAR((*natural)[1], -3.0, 1e-12);
  EXPECT_NEAR((*natural)[2], 0.0, 1e-12);

  // Equal curvature makes the three unknowns one: (1/6 + 2/3 + 1/6) M = -1 - 1, so M = -2.
  const auto equal = spline_second_derivatives(Knots{0, 1, 2}, Knots{0, 1, 0}, 0, 0, 0.0, 0.0);
  ASSERT_TRUE(equal);
  for (const double m : *equal) EXPECT_NEAR(m, -2.0, 1e-12);

  const auto given = spline_second_derivatives(Knots{0, 1, 2}, Knots{0, 1, 0}, 2, 2, 6.0, -6.0);
  ASSERT_TRUE(given);
  EXPECT_NEAR((*given)[0], 6.0, 1e-12);
  EXPECT_NEAR((*given)[2], -6.0, 1e-12);
  EXPECT_NEAR((*given)[1], -3.0, 1e-12);  // (2/3) M1 = -2 - (6 - 6) / 6
}

// Uneven spacing with slope 2 in every segment checks that interval widths enter the system
// correctly.
TEST(SplineSecondDerivatives, ALineWithItsOwnSlopesHasNoCurvature) {
  const auto m =
      spline_second_derivatives(Knots{0, 1, 3, 4, 7}, Knots{1, 3, 7, 9, 15}, 1, 1, 2.0, 2.0);
  ASSERT_TRUE(m);
  for (const double v : *m) EXPECT_NEAR(v, 0.0, 1e-12);
}

}  // namespace
