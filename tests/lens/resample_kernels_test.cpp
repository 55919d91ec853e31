/*
 * Checks the two resampling kernels at points with known values, then the two-dimensional weight
 * tables built from them. A table holds one window of weights for each pair of vertical and
 * horizontal phases, in steps of 1/32 pixel, and each window checked must sum to 1.
 */
#include "lens/resample_kernels.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"

namespace {

TEST(ResampleKernels, GinsengIsOneAtZeroAndVanishesAtWholePixels) {
  const auto& g = qv_dng_resample_ginseng::Get();
  EXPECT_EQ(g.Extent(), 3.0);
  EXPECT_EQ(g.Evaluate(0.0), 1.0);
  for (const double x : {1.0, 2.0, -1.0, -2.0}) EXPECT_NEAR(g.Evaluate(x), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(g.Evaluate(0.5), g.Evaluate(-0.5));
  // sinc(0.5) x J1(pi / 6) / (1 / 6)
  EXPECT_NEAR(g.Evaluate(0.5), (2.0 / M_PI) * std::cyl_bessel_j(1.0, M_PI / 6.0) * 6.0, 1e-15);
}

TEST(ResampleKernels, RobidouxSharpPieces) {
  const auto& k = qv_dng_resample_robidoux_sharp::Get();
  EXPECT_EQ(k.Extent(), 2.0);
  EXPECT_NEAR(k.Evaluate(0.0), 0.9126666666666666, 1e-15);
  // The first argument falls just inside the inner piece, so a jump at the joint would show.
  EXPECT_NEAR(k.Evaluate(1.0 - 1e-12), k.Evaluate(1.0), 1e-9);  // the pieces meet
  EXPECT_NEAR(k.Evaluate(-1.5), -0.4126666666666667 * 3.375 + 2.107 * 2.25 - 3.476 * 1.5 +
                                    1.8253333333333333, 1e-12);
  EXPECT_EQ(k.Evaluate(2.0), 0.0);
}

TEST(ResampleKernels, WeightTables) {
  dng_resample_weights_2d weights;
  weights.Initialize(qv_dng_resample_ginseng::Get());
  // The radius follows from the extent of 3.0, and the width is twice the radius.
  ASSERT_EQ(weights.Radius(), 3);
  ASSERT_EQ(weights.Width(), 6);
  // Phase 0: all weight on the tap at offset 0 (row and column 2 of the window).
  const float* w = weights.Weights32(0, 0);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(w[i], i == 2 * 6 + 2 ? 1.0f : 0.0f, 1e-7f);
  for (int pv : {0, 7, 16, 31}) {
    double sum = 0.0;
    for (int i = 0; i < 36; ++i) sum += weights.Weights32(pv, 31 - pv)[i];
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  // Half a pixel: symmetric about the two middle taps.
  const float* half = weights.Weights32(16, 0);
  // Phase 16 of 32 lies midway between rows 2 and 3, so entries 14 and 20 must match.
  EXPECT_FLOAT_EQ(half[2 * 6 + 2], half[3 * 6 + 2]);

  dng_resample_weights_2d cubic;
  cubic.Initialize(qv_dng_resample_robidoux_sharp::Get());
  EXPECT_EQ(cubic.Width(), 4);
}

class ZeroKernel : public dng_resample_function {
 public:
  double Extent() const override { return 1.0; }
  double Evaluate(double) const override { return 0.0; }
};

TEST(ResampleKernels, ZeroSumFails) {
  dng_resample_weights_2d weights;
  // Weights that sum to zero cannot be scaled to sum to 1, so Initialize() throws.
  EXPECT_THROW(weights.Initialize(ZeroKernel()), dng_exception);
}

}  // namespace
