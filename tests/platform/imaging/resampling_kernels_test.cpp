/*
 * Checks the weights that the resampling kernels compute for given sample positions. A kernel
 * takes the positions and a weight vector of the same length, fills it, and scales the weights to
 * sum to 1. The tests compare known values, then cover the two cases where scaling must not
 * interfere: a sum that is already 1 and a sum of 0.
 */
#include "platform/imaging/resampling_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KernelCase {
  const char* name;
  ResamplingKernel kernel;
  std::vector<float> positions;
  std::vector<double> expected;  // after normalisation
};

TEST(ResamplingKernels, WeightsAtKnownPositions) {
  const std::vector<float> halves = {-1.5f, -0.5f, 0.5f, 1.5f};
  // For Lanczos the raw weights are about -0.0637 and 0.5732, which total 1.0190 over the four
  // positions. Dividing by that gives -0.0625 and 0.5625.
  const KernelCase cases[] = {
      // Lanczos 2 at half positions is the classic (-1, 9, 9, -1) / 16.
      {"lanczos", lanczos_kernel, halves, {-0.0625, 0.5625, 0.5625, -0.0625}},
      {"jinc", jinc_windowed_sinc_kernel, halves, {-0.0965961, 0.5965961, 0.5965961, -0.0965961}},
      {"cosine",
       cosine_windowed_sinc_kernel,
       halves,
       {-0.0800943, 0.5800943, 0.5800943, -0.0800943}},
      {"blackman",
       blackman_sinc_kernel,
       {-3.5f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.5f},
       {-0.0013296, 0.0218968, -0.1176495, 0.5970823, 0.5970823, -0.1176495, 0.0218968,
        -0.0013296}},
      // Mitchell at the integers sums to 1 as it stands: 1/18, 16/18, 1/18.
      {"mitchell", mitchell_netravali_kernel, {-1.0f, 0.0f, 1.0f}, {1 / 18.0, 16 / 18.0, 1 / 18.0}},
      {"bspline", quadratic_bspline_kernel, {-1.0f, 0.0f, 1.0f}, {0.125, 0.75, 0.125}},
      {"robidoux", robidoux_sharp_kernel, {-1.0f, 0.0f, 1.0f}, {0.0436690, 0.9126619, 0.0436690}},
      // Past the support: 2 lies in the zero piece.
      {"mitchell edge", mitchell_netravali_kernel, {0.0f, 2.0f, 2.5f}, {1, 0, 0}},
      {"bspline edge", quadratic_bspline_kernel, {0.0f, 1.5f}, {1, 0}},
  };
  for (const KernelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The kernel writes into existing elements, so the vector is sized beforehand.
    std::vector<float> weights(c.positions.size());
    c.kernel(c.positions, weights);
    // The tolerance absorbs both single-precision error and the seven decimals of the table.
    for (size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(weights[i], c.expected[i], 2e-6) << i;
  }
}

TEST(ResamplingKernels, WeightsThatSumToOneAreLeftAsTheyAre) {
  // 0.125 + 0.75 + 0.125 is exactly 1 in single precision: no rescaling may touch them.
  std::vector<float> weights(3);
  // The weight at 0 is 0.75, and at distance 1 it is (1.5 - 1)^2 / 2 = 0.125. The comparison below
  // is exact, so even a last-bit change fails.
  quadratic_bspline_kernel(std::vector<float>{-1.0f, 0.0f, 1.0f}, weights);
  EXPECT_EQ(weights, (std::vector<float>{0.125f, 0.75f, 0.125f}));
}

TEST(ResamplingKernels, EveryCallSumsToOne) {
  const ResamplingKernel kernels[] = {blackman_sinc_kernel,      lanczos_kernel,
                                      jinc_windowed_sinc_kernel, cosine_windowed_sinc_kernel,
                                      mitchell_netravali_kernel, quadratic_bspline_kernel,
                                      robidoux_sharp_kernel};
  // The positions are unevenly spaced and not symmetric about 0, so raw weights cannot be relied
  // on to sum to 1 without scaling.
  const std::vector<float> positions = {-1.7f, -0.95f, -0.2f, 0.55f, 1.3f, 1.9f};
  for (ResamplingKernel kernel : kernels) {
    std::vector<float> weights(positions.size());
    kernel(positions, weights);
    float sum = 0;
    for (float w : weights) sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
  }
}

TEST(ResamplingKernels, AllZeroWeightsStayFinite) {
  // Every position outside the support: nothing to normalise, and no infinities.
  std::vector<float> weights(2);
  // Dividing by the zero sum would give NaN, which compares unequal to 0 and would fail below.
  mitchell_netravali_kernel(std::vector<float>{2.0f, 3.0f}, weights);
  EXPECT_EQ(weights[0], 0.0f);
  EXPECT_EQ(weights[1], 0.0f);
}

}  // namespace
