/*
 * Tests the warp models as plain mathematics, without any image. Each model is built from the same
 * per-plane coefficient rows and maps a destination radius to a source radius, directly with
 * Evaluate() or as a ratio taken from the squared radius. Further tests cover the no-op flags, the
 * tangential offset, the largest source gap between two nearby radii, copying plane 0 to the other
 * planes, and the validity check.
 */
#include "lens/warp_params.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"

namespace {

struct Rows {
  dng_vector radial[3]{dng_vector(4), dng_vector(4), dng_vector(4)};
  dng_vector tangential[3]{dng_vector(2), dng_vector(2), dng_vector(2)};
  // Gives all three planes the same radial row; the defaults are the identity for a polynomial
  // model. Tangential terms start at 0 and are set by the tests that need them.
  explicit Rows(double k0 = 1, double k1 = 0, double k2 = 0, double k3 = 0) {
    for (auto& r : radial) {
      r[0] = k0;
      r[1] = k1;
      r[2] = k2;
      r[3] = k3;
    }
  }
};

constexpr dng_point_real64 kMiddle{0.5, 0.5};

TEST(WarpParams, EachModelEvaluatesItsPolynomial) {
  const Rows rows(0.9, 0.1, 0.02, 0.003);
  const qv_dng_warp_params_rectilinear rect(3, rows.radial, rows.tangential, kMiddle);
  const qv_lcp_warp_params_fisheye fish(3, rows.radial, kMiddle);
  const qv_dng_warp_params_linear linear(3, rows.radial, kMiddle);
  // PTLens reads the row in reverse, with k3 on r, k2 on r^2 and k1 on r^3. The simple variant
  // uses only k0 and k2, and the fisheye leaves k3 out.
  const qv_dng_warp_params_ptlens pt(3, rows.radial, kMiddle);
  const qv_dng_warp_params_ptlens_simple_distort simple(3, rows.radial, kMiddle);
  const double r = 0.6;
  const double t = std::atan(r);
  struct Case {
    const dng_warp_params& params;
    double expected;
  } cases[] = {
      {rect, r * (0.9 + 0.1 * r * r + 0.02 * std::pow(r, 4) + 0.003 * std::pow(r, 6))},
      {fish, t * (0.9 + 0.1 * t * t + 0.02 * std::pow(t, 4))},
      {linear, r * 0.9},
      {pt, r * (0.9 + 0.003 * r + 0.02 * r * r + 0.1 * r * r * r)},
      {simple, r * (0.9 + 0.02 * r * r)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.params.Evaluate(1, r), c.expected, 1e-14);
    // The ratio takes r squared, so a caller needs no square root, and equals Evaluate() divided
    // by r.
    EXPECT_NEAR(c.params.EvaluateRatio(1, r * r), c.expected / r, 1e-14);
  }
}

TEST(WarpParams, NoOpTests) {
  const Rows unit;
  const Rows scaled(1.001);
  EXPECT_TRUE(qv_dng_warp_params_linear(3, unit.radial, kMiddle).IsRadNOPAll());
  EXPECT_FALSE(qv_dng_warp_params_linear(3, scaled.radial, kMiddle).IsRadNOPAll());
  // Unit coefficients leave a fisheye at atan(r), which differs from r, so it is not a no-op.
  EXPECT_FALSE(qv_lcp_warp_params_fisheye(3, unit.radial, kMiddle).IsRadNOPAll());
  EXPECT_TRUE(qv_dng_warp_params_rectilinear(3, unit.radial, unit.tangential, kMiddle).IsNOPAll());
  Rows tangential;
  // One term in one plane is enough to clear the flag for all planes, while the radial flag stays
  // set.
  tangential.tangential[2][1] = 1e-4;
  const qv_dng_warp_params_rectilinear rect(3, tangential.radial, tangential.tangential, kMiddle);
  EXPECT_TRUE(rect.IsRadNOPAll());
  EXPECT_FALSE(rect.IsTanNOPAll());
  const qv_dng_warp_params_linear none(0, unit.radial, kMiddle);
  // With no planes there is nothing to judge, and the query throws instead of answering true.
  EXPECT_THROW((void)none.IsRadNOPAll(), dng_exception);
}

TEST(WarpParams, RatiosAtTheCentre) {
  const Rows rows(0.95, 0.1);
  // Dividing by r is impossible at the centre, so each model returns a fixed value there: 1.0 for
  // the fisheye even with k0 = 0.95, and 0.0 for the linear and PTLens models.
  EXPECT_EQ(qv_lcp_warp_params_fisheye(3, rows.radial, kMiddle).EvaluateRatio(0, 1e-13), 1.0);
  EXPECT_EQ(qv_dng_warp_params_linear(3, rows.radial, kMiddle).EvaluateRatio(0, 0.0), 0.0);
  EXPECT_EQ(qv_dng_warp_params_ptlens(3, rows.radial, kMiddle).EvaluateRatio(0, 0.0), 0.0);
}

TEST(WarpParams, TangentialOffset) {
  Rows rows;
  rows.tangential[0][0] = 0.01;
  rows.tangential[0][1] = -0.02;
  const qv_dng_warp_params_rectilinear rect(1, rows.radial, rows.tangential, kMiddle);
  // Here r2 is 0.25, which gives t.v = 0.0043 + 0.0048 = 0.0091 and t.h = -0.0114 - 0.0024 =
  // -0.0138.
  const double dv = 0.3, dh = -0.4, r2 = dv * dv + dh * dh;
  const dng_point_real64 t = rect.EvaluateTangential(0, r2, {dv, dh}, {dv * dv, dh * dh});
  EXPECT_DOUBLE_EQ(t.v, 0.01 * (r2 + 2 * dv * dv) + 2 * -0.02 * dv * dh);
  EXPECT_DOUBLE_EQ(t.h, -0.02 * (r2 + 2 * dh * dh) + 2 * 0.01 * dv * dh);
  const qv_dng_warp_params_linear linear(1, rows.radial, kMiddle);
  // A model without tangential terms throws; it does not return a zero offset.
  EXPECT_THROW((void)linear.EvaluateTangential(0, r2, {dv, dh}, {dv * dv, dh * dh}), dng_exception);
}

TEST(WarpParams, SourceGaps) {
  const double g = 0.1;
  const Rows quadratic(0.98, 0.05);
  const qv_dng_warp_params_rectilinear rect(3, quadratic.radial, quadratic.tangential, kMiddle);
  // The curve steepens outwards, so the outermost step is the largest: 1.03 - 0.91845 = 0.11155,
  // against 0.09805 at the centre.
  const double boundary =
      std::max({0.0, rect.Evaluate(0, g), rect.Evaluate(0, 1) - rect.Evaluate(0, 1 - g)});
  EXPECT_DOUBLE_EQ(rect.MaxSrcRadiusGap(g), boundary);

  // A cubic term with an inner maximum: the gap found covers every sampled gap.
  const Rows bulge(1.2, -0.9, 0.0, 0.3);
  const qv_dng_warp_params_rectilinear wavy(3, bulge.radial, bulge.tangential, kMiddle);
  double sampled = 0.0;
  for (int i = 0; i <= 1000; ++i) {
    // Stops at 1 - g so that t + g never passes radius 1.
    const double t = (1 - g) * i / 1000.0;
    sampled = std::max(sampled, wavy.Evaluate(0, t + g) - wavy.Evaluate(0, t));
  }
  // Only a lower bound is checked: a larger answer still covers the sampled gaps, a smaller one
  // would not.
  EXPECT_GE(wavy.MaxSrcRadiusGap(g), sampled - 1e-6);

  const qv_dng_warp_params_linear linear(3, Rows(1.01).radial, kMiddle);
  EXPECT_DOUBLE_EQ(linear.MaxSrcRadiusGap(g), 1.01 * g);
  const qv_dng_warp_params_ptlens pt(3, Rows(1.0, 0.0, 0.1).radial, kMiddle);
  // PTLens measures the outermost 2g, not g: 1.1 - 0.8512 = 0.2488 for these coefficients.
  EXPECT_DOUBLE_EQ(pt.MaxSrcRadiusGap(g), pt.Evaluate(0, 1) - pt.Evaluate(0, 1 - 2 * g));

  const qv_lcp_warp_params_fisheye fish(3, Rows(1.0).radial, kMiddle);
  EXPECT_GT(fish.MaxSrcRadiusGap(g), 0.0);
  EXPECT_THROW((void)fish.MaxSrcRadiusGap(0.0), dng_exception);
}

TEST(WarpParams, PropagateCopiesPlaneZero) {
  Rows rows(1.01, 0.2);
  // Set in plane 0 only. The other rows stay 0, so a match in plane 2 can come only from the copy.
  rows.tangential[0][0] = 0.5;
  qv_dng_warp_params_rectilinear rect(1, rows.radial, rows.tangential, kMiddle);
  rect.PropagateToAllPlanes(3);
  EXPECT_EQ(rect.fPlanes, 3u);
  EXPECT_EQ(rect.fRadParams[2], rows.radial[0]);
  EXPECT_EQ(rect.fTanParams[2], rows.tangential[0]);
}

TEST(WarpParams, Validity) {
  const Rows rows;
  EXPECT_TRUE(qv_dng_warp_params_rectilinear(3, rows.radial, rows.tangential, kMiddle).IsValid());
  // The drivers' count-4 vectors do not satisfy the linear and PTLens models' own counts.
  EXPECT_FALSE(qv_dng_warp_params_linear(3, rows.radial, kMiddle).IsValid());
  EXPECT_FALSE(qv_dng_warp_params_ptlens(3, rows.radial, kMiddle).IsValid());
  // Differs from the first check only in the centre, whose 1.5 lies outside the image.
  EXPECT_FALSE(qv_dng_warp_params_rectilinear(3, rows.radial, rows.tangential, {1.5, 0.5}).IsValid());
}

}  // namespace
