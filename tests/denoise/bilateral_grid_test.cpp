/*
 * Exercises the bilateral grid filter: its margin rule, its tile plan and its output. The
 * filtering tests wrap float vectors as image buffers, run the filter and inspect the output
 * vector. Noise removal is measured against a clean plane with the same ramp and edge, while the
 * in-place, row-layout and processor-count checks demand exactly equal values.
 */
#include "denoise/bilateral_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

// Borrows the vector's storage, so the vector must outlive the buffer and not be resized
// meanwhile. Height comes before width, and the last field is the row length in bytes: 40 floats
// give 160.
ImageBuffer packed(std::vector<float>& plane, int64_t width, int64_t height) {
  return ImageBuffer{plane.data(), height, width, width * 4};
}

double mean_abs_error(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

TEST(BilateralGrid, MarginFollowsTheSpatialScale) {
  // The margin is no fixed multiple of the scale: 4 gives 14 (3.5 times), 13 gives 40 (about 3.1
  // times).
  const std::pair<float, uint64_t> cases[] = {{0.4f, 4}, {4.0f, 14}, {13.0f, 40}, {11.0f, 34}};
  for (auto [sigma, margin] : cases) EXPECT_EQ(bilateral_margin(sigma), margin) << sigma;
}

TEST(BilateralGrid, TilesCoverThePlaneOnceColumnByColumn) {
  const uint64_t width = 3000, height = 2000, margin = 14;
  const std::vector<FilterTile> tiles = plan_filter_tiles(width, height, margin, 256);
  ASSERT_GT(tiles.size(), 4u);
  std::vector<uint8_t> covered(width * height, 0);
  // A tile's rectangle excludes its margin; with the 14 pixels counted in, neighbours would
  // overlap and counts would pass 1.
  for (const FilterTile& t : tiles) {
    EXPECT_EQ(t.margin, margin);
    for (uint64_t y = t.y; y < t.y + t.height; ++y)
      for (uint64_t x = t.x; x < t.x + t.width; ++x) ++covered[y * width + x];
  }
  EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](uint8_t c) { return c == 1; }));
  EXPECT_EQ(tiles[1].x, 0u);  // the first column's rows come first
  EXPECT_TRUE(plan_filter_tiles(0, 10, margin, 256).empty());
}

TEST(BilateralGrid, FlatPlaneStaysAndBadArgumentsFail) {
  std::vector<float> flat(40 * 30, 0.25f), out(flat.size());
  ASSERT_EQ(bilateral_grid_filter(packed(flat, 40, 30), packed(out, 40, 30), 4, 0.01f), 0);
  // Averaging equal values gives that value whatever the weights, so the tolerance is for
  // rounding.
  for (float v : out) ASSERT_NEAR(v, 0.25f, 1e-6f);
  EXPECT_EQ(bilateral_grid_filter(packed(flat, 0, 30), packed(out, 0, 30), 4, 0.01f),
            kBilateralGridFailed);
  EXPECT_EQ(bilateral_grid_filter(packed(flat, 40, 30), packed(out, 40, 30), 0, 0.01f),
            kBilateralGridFailed);
  EXPECT_EQ(bilateral_grid_filter(packed(flat, 40, 30), packed(out, 40, 30), 4, NAN),
            kBilateralGridFailed);
}

// Smooths noise but keeps the edge; in place equals out of place; one and eight processors
// give the same bytes over a plane of many tiles.
TEST(BilateralGrid, SmoothsKeepsEdgesInPlaceAndOnAnyProcessorCount) {
  const int64_t w = 700, h = 500;
  const std::vector<float> clean = noisy_plane(w, h, 0.0f, 1);
  const std::vector<float> noisy = noisy_plane(w, h, 0.03f, 2);
  auto [one, eight] = on_one_and_eight<std::vector<float>>([&] {
    std::vector<float> in = noisy, out(noisy.size());
    EXPECT_EQ(bilateral_grid_filter(packed(in, w, h), packed(out, w, h), 4, 0.1f), 0);
    return out;
  });
  EXPECT_EQ(one, eight);
  // Gaussian noise of 0.03 has a mean absolute error near 0.024, so about 0.0096 may remain.
  // Blurring the 0.5 step at the edge would raise the error too.
  EXPECT_LT(mean_abs_error(one, clean), 0.4 * mean_abs_error(noisy, clean));
  std::vector<float> in_place = noisy;
  ASSERT_EQ(bilateral_grid_filter(packed(in_place, w, h), packed(in_place, w, h), 4, 0.1f), 0);
  // Margins reach into neighbouring tiles, so this fails if a tile reads pixels another has
  // already overwritten.
  EXPECT_EQ(in_place, one);
}

// Planes with padded rows (each of its own length) give the packed planes' result: tiles inside
// the plane are read where they lie and written straight into the output's rows.
TEST(BilateralGrid, PaddedRowsGiveThePackedResult) {
  const int64_t w = 300, h = 200;
  std::vector<float> plane = noisy_plane(w, h, 0.03f, 5), guide = noisy_plane(w, h, 0.01f, 6);
  auto padded = [&](const std::vector<float>& packed_plane, int64_t stride) {
    // The filler -7 lies far outside the plane's values of roughly 0.2 to 0.8, so padding read as
    // pixels would disturb the result.
    std::vector<float> rows(static_cast<size_t>(stride * h), -7.0f);
    for (int64_t y = 0; y < h; ++y)
      std::copy_n(packed_plane.begin() + y * w, w, rows.begin() + y * stride);
    return rows;
  };
  // Three different strides, 305, 312 and 303 floats, expose a row step taken from the wrong
  // buffer.
  const int64_t plane_stride = w + 5, guide_stride = w + 12, out_stride = w + 3;
  std::vector<float> plane_rows = padded(plane, plane_stride);
  std::vector<float> guide_rows = padded(guide, guide_stride);
  const ImageBuffer plane_buffer{plane_rows.data(), h, w, plane_stride * 4};
  const ImageBuffer guide_buffer{guide_rows.data(), h, w, guide_stride * 4};
  for (const bool joint : {false, true}) {
    std::vector<float> expected(plane.size()), out_rows(static_cast<size_t>(out_stride * h), -7.0f);
    const ImageBuffer out_buffer{out_rows.data(), h, w, out_stride * 4};
    if (joint) {
      ASSERT_EQ(bilateral_grid_filter_joint(packed(plane, w, h), packed(guide, w, h),
                                            packed(expected, w, h), 4, 0.05f),
                0);
      ASSERT_EQ(bilateral_grid_filter_joint(plane_buffer, guide_buffer, out_buffer, 4, 0.05f), 0);
    } else {
      ASSERT_EQ(bilateral_grid_filter(packed(plane, w, h), packed(expected, w, h), 4, 0.05f), 0);
      ASSERT_EQ(bilateral_grid_filter(plane_buffer, out_buffer, 4, 0.05f), 0);
    }
    // Refilling the padding with -7 makes this comparison also catch writes past a row's end.
    EXPECT_EQ(padded(expected, out_stride), out_rows) << (joint ? "joint" : "own guide");
  }
}

// Guide values that are NaN or enormous neither crash nor ask for an unbounded grid; finite
// pixels still get finite results.
TEST(BilateralGrid, JointFilterBoundsHostileGuides) {
  const int64_t w = 64, h = 48;
  std::vector<float> plane = noisy_plane(w, h, 0.02f, 4), guide = plane, out(plane.size());
  guide[100] = std::numeric_limits<float>::quiet_NaN();
  guide[200] = 1e30f;
  guide[300] = -1e30f;
  // At a range scale of 0.001, a grid spanning -1e30 to 1e30 would need about 2e33 levels. The
  // call must still succeed.
  ASSERT_EQ(bilateral_grid_filter_joint(packed(plane, w, h), packed(guide, w, h), packed(out, w, h),
                                        4, 0.001f),
            0);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
