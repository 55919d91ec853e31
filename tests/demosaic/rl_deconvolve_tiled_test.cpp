#include "demosaic/rl_deconvolve_tiled.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Tile plans worked by hand: sides from 240 pixels and the aspect, then shrunk in steps of
// four (columns) or two (rows) until the padded length leaves no thin last tile.
TEST(RlDeconvolveTiled, TilePlans) {
  struct Case {
    int64_t width, height, margin;
    size_t count;
    RlTile second, last;
  };
  const Case cases[] = {
      // 292 x 194 with margins: 6024 mod 292 and 4024 mod 194 are a quarter or more already.
      {6000, 4000, 12, 23 * 24, {0, 170, 268, 170}, {5896, 3910, 104, 90}},
      // 196 leaves 1025 mod 196 = 45, below 49: 192 leaves 65.
      {1001, 1500, 12, 6 * 6, {0, 268, 168, 268}, {840, 1340, 161, 160}},
      // Rows shrink from 336 to 328 before 2024 leaves a long enough last tile.
      {1009, 2000, 12, 7 * 7, {0, 304, 160, 304}, {960, 1824, 49, 176}},
      // A plane no larger than a tile: one tile, padded to 114 x 94.
      {100, 80, 7, 1, {0, 0, 100, 80}, {0, 0, 100, 80}},
  };
  const auto same = [](const RlTile& a, const RlTile& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  };
  for (const Case& c : cases) {
    const std::vector<RlTile> tiles = rl_plan_tiles(c.width, c.height, c.margin);
    ASSERT_EQ(tiles.size(), c.count) << c.width << "x" << c.height;
    EXPECT_TRUE(same(tiles[std::min<size_t>(1, c.count - 1)], c.second)) << c.width;
    EXPECT_TRUE(same(tiles.back(), c.last)) << c.width;
  }
}

// Border tiles take replicated edge pixels into their margins: the whole result is plain
// Richardson-Lucy on the plane padded by the margin with its edge pixels, cropped back.
TEST(RlDeconvolveTiled, EdgesAreThoseOfThePlanePaddedByItsEdgePixels) {
  struct Case {
    int64_t width, height;
    int cpus;
  };
  const std::vector<float> kernel = {0.05f, 0.1f, 0.05f, 0.1f, 0.4f, 0.1f, 0.05f, 0.1f, 0.05f};
  for (const Case& c : {Case{100, 80, 1}, Case{300, 170, 8}}) {
    const std::vector<float> plane = random_plane(c.width, c.height, 13);
    const int64_t m = rl_tile_margin(3, 3, 3);
    const int64_t pw = c.width + 2 * m, ph = c.height + 2 * m;
    std::vector<float> padded(size_t(pw * ph));
    for (int64_t y = 0; y < ph; ++y) {
      for (int64_t x = 0; x < pw; ++x) {
        const int64_t sy = std::clamp<int64_t>(y - m, 0, c.height - 1);
        const int64_t sx = std::clamp<int64_t>(x - m, 0, c.width - 1);
        padded[size_t(y * pw + x)] = plane[size_t(sy * c.width + sx)];
      }
    }
    const std::vector<float> plain = reference(padded, pw, ph, kernel, 3, 3);
    dispatch::ScopedCpuCount cpus(c.cpus);
    const std::vector<float> tiled = deconvolved(plane, c.width, c.height, kernel, 3, 3);
    for (int64_t y = 0; y < c.height; ++y) {
      for (int64_t x = 0; x < c.width; ++x) {
        ASSERT_NEAR(tiled[size_t(y * c.width + x)], plain[size_t((y + m) * pw + x + m)], 1e-4)
            << c.width << "x" << c.height << " at " << y << "," << x;
      }
    }
  }
}

}  // namespace
