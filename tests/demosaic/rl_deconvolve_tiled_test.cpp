#include "demosaic/rl_deconvolve_tiled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/dispatch/cpu_count.h"

namespace {

// The normalised 5 x 5 Gaussian of sigma 0.8125.
std::vector<float> gaussian5() {
  std::vector<float> taps(25);
  double sum = 0;
  for (int y = -2; y <= 2; ++y) {
    for (int x = -2; x <= 2; ++x) sum += taps[size_t((y + 2) * 5 + x + 2)] = float(std::exp(-(x * x + y * y) / (2 * 0.8125 * 0.8125)));
  }
  for (float& t : taps) t = float(t / sum);
  return taps;
}

std::vector<float> random_plane(int64_t width, int64_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.05f, 1.0f);
  std::vector<float> plane(size_t(width * height));
  for (float& v : plane) v = value(random);
  return plane;
}

std::vector<float> deconvolved(const std::vector<float>& source, int64_t width, int64_t height,
                               const std::vector<float>& kernel, uint32_t side,
                               uint32_t iterations) {
  std::vector<float> out(source.size(), -1.0f);
  const ImageBuffer src{const_cast<float*>(source.data()), height, width, width * 4};
  const ImageBuffer dst{out.data(), height, width, width * 4};
  EXPECT_EQ(rl_deconvolve_tiled(src, dst, kernel.data(), side, side, iterations), 0);
  return out;
}

// Plain Richardson-Lucy over the whole plane, each blur repeating the edge pixels.
std::vector<float> reference(const std::vector<float>& observed, int64_t width, int64_t height,
                             const std::vector<float>& kernel, int side, int iterations) {
  const int r = side / 2;
  const auto blur = [&](const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        double sum = 0;
        for (int j = -r; j <= r; ++j) {
          for (int i = -r; i <= r; ++i) {
            const int64_t sy = std::clamp<int64_t>(y + j, 0, height - 1);
            const int64_t sx = std::clamp<int64_t>(x + i, 0, width - 1);
            sum += kernel[size_t((j + r) * side + i + r)] * in[size_t(sy * width + sx)];
          }
        }
        out[size_t(y * width + x)] = float(sum);
      }
    }
    return out;
  };
  std::vector<float> estimate = observed;
  for (int step = 0; step < iterations; ++step) {
    std::vector<float> ratio = blur(estimate);
    for (size_t i = 0; i < ratio.size(); ++i) ratio[i] = observed[i] / ratio[i];
    const std::vector<float> correction = blur(ratio);
    for (size_t i = 0; i < estimate.size(); ++i) estimate[i] *= correction[i];
  }
  return estimate;
}

TEST(RlDeconvolveTiled, MarginCoversTheKernelsReachOverAllIterations) {
  EXPECT_EQ(rl_tile_margin(3, 3, 2), 6u);    // kernel size + iterations + 1
  EXPECT_EQ(rl_tile_margin(3, 3, 3), 7u);
  EXPECT_EQ(rl_tile_margin(3, 3, 7), 14u);   // twice the radius per iteration
  EXPECT_EQ(rl_tile_margin(5, 5, 6), 24u);
}

// Many tiles on eight processors, one on one: the same floats, so no tile seams.
TEST(RlDeconvolveTiled, SameResultForAnyTiling) {
  const int64_t width = 700, height = 530;
  const std::vector<float> plane = random_plane(width, height, 5);
  const std::vector<float> kernel = gaussian5();
  std::vector<float> one;
  {
    dispatch::ScopedCpuCount cpus(1);
    one = deconvolved(plane, width, height, kernel, 5, 6);
  }
  dispatch::ScopedCpuCount cpus(8);
  EXPECT_EQ(deconvolved(plane, width, height, kernel, 5, 6), one);
}

TEST(RlDeconvolveTiled, MatchesPlainRichardsonLucyAwayFromTheEdges) {
  const int64_t width = 90, height = 70;
  const std::vector<float> plane = random_plane(width, height, 9);
  const std::vector<float> kernel = gaussian5();
  const std::vector<float> tiled = deconvolved(plane, width, height, kernel, 5, 3);
  const std::vector<float> plain = reference(plane, width, height, kernel, 5, 3);
  const int64_t reach = 2 * 2 * 3;
  for (int64_t y = reach; y < height - reach; ++y) {
    for (int64_t x = reach; x < width - reach; ++x) {
      ASSERT_NEAR(tiled[size_t(y * width + x)], plain[size_t(y * width + x)], 1e-4) << y << "," << x;
    }
  }
}

TEST(RlDeconvolveTiled, FlatPlanesStayFlatAndEmptyOnesAreRefused) {
  const std::vector<float> kernel = gaussian5();
  for (float v : deconvolved(std::vector<float>(300 * 20, 0.4f), 300, 20, kernel, 5, 4)) {
    ASSERT_NEAR(v, 0.4f, 1e-5f);
  }
  std::vector<float> untouched(4, 7.0f);
  const ImageBuffer empty{untouched.data(), 0, 4, 16};
  const ImageBuffer dst{untouched.data(), 1, 4, 16};
  EXPECT_EQ(rl_deconvolve_tiled(empty, dst, kernel.data(), 5, 5, 2), kRlMemoryAllocationError);
  EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

}  // namespace
