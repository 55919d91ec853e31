// The Foveon plane stages on small planes: hot pixels, spatial gains, highlight correction and
// the two bad-pixel repairs.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/foveon_bad_pixels.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

constexpr uint64_t kW = 7, kH = 5;

std::vector<uint16_t> flat_planes(uint16_t value, uint64_t w = kW, uint64_t h = kH) {
  return std::vector<uint16_t>(3 * w * h, value);
}

TEST(FoveonHotPixels, PullsAnIsolatedPixelDownAndKeepsSmallBumpsAndFlatPlanes) {
  struct Case {
    uint16_t centre, field, expected;
  };
  for (const Case c : {Case{4000, 100, 133}, Case{110, 100, 110}, Case{700, 700, 700}}) {
    std::vector<uint16_t> planes = flat_planes(c.field);
    planes[2 * kW + 3] = c.centre;
    foveon_hot_pixel_filter({planes.data(), kW, kH});
    EXPECT_EQ(planes[2 * kW + 3], c.expected) << c.centre;
    EXPECT_EQ(planes[kW * kH + 2 * kW + 3], c.field);  // the other planes had no hot pixel
  }
}

// Hot pixels on every band boundary of a tall plane: the result does not depend on how many
// processors run the bands.
TEST(FoveonHotPixels, SameResultOnOneAndEightProcessors) {
  const uint64_t w = 40, h = 700;
  std::vector<uint16_t> start(3 * w * h);
  for (size_t i = 0; i < start.size(); ++i) start[i] = uint16_t(1000 + (i * 7919) % 3000);
  for (uint64_t r = 0; r < h; r += 29) start[r * w + 5] = 60000;
  std::vector<uint16_t> one = start, eight = start;
  {
    const dispatch::ScopedCpuCount cpus(1);
    foveon_hot_pixel_filter({one.data(), w, h});
  }
  {
    const dispatch::ScopedCpuCount cpus(8);
    foveon_hot_pixel_filter({eight.data(), w, h});
  }
  EXPECT_EQ(one, eight);
  EXPECT_NE(one, start);
}

struct GainCase {
  const char* what;
  std::vector<float> grid;  // 2 x 2; empty: none
  float base_gain;
  uint16_t black, sample, expected;
};

class FoveonSpatialGains : public ::testing::TestWithParam<GainCase> {};

TEST_P(FoveonSpatialGains, ScaleSamples) {
  const GainCase& c = GetParam();
  DefaultedRecord r;
  r.info.sigma.sigma_base_gainR = r.info.sigma.sigma_base_gainG = r.info.sigma.sigma_base_gainB =
      c.base_gain;
  if (!c.grid.empty()) {
    ASSERT_TRUE(
        replace_padded_copy(r.info.sigma.foveon_spatial_gainsR, std::span<const float>(c.grid)));
    r.info.sigma.foveon_spatial_gains_rowsR = r.info.sigma.foveon_spatial_gains_colsR = 2;
  }
  std::vector<uint16_t> planes = flat_planes(c.sample);
  const uint16_t black[3] = {c.black, c.black, c.black};
  foveon_apply_spatial_gains(&r.info, {planes.data(), kW, kH}, black);
  EXPECT_EQ(r.info.error_code, 0);
  EXPECT_EQ(planes[2 * kW + 3], c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoveonSpatialGains,
    ::testing::Values(GainCase{"no grid", {}, 2.0f, 15, 100, 171},
                      GainCase{"unit gain keeps black", {}, 1.0f, 15, 100, 100},
                      GainCase{"grid of ones unused", {1, 1, 1, 1}, 1.0f, 15, 100, 100},
                      GainCase{"grid at black", {2, 2, 2, 2}, 3.0f, 15, 15, 0},
                      GainCase{"grid above black", {2.5f, 2.5f, 2.5f, 2.5f}, 3.0f, 15, 16, 7},
                      GainCase{"no wrap past the top", {}, 4.0f, 0, 60000, 65535}),
    [](const auto& param_info) {
      std::string name = param_info.param.what;
      for (char& ch : name) ch = ch == ' ' ? '_' : ch;
      return name;
    });

// Runs the highlight correction over planes of `width` x 1 with a sunlight matrix and the
// daylight balance given, saturation 4000 in each plane.
struct HighlightRun {
  std::vector<uint16_t> planes;
  int32_t error;
};

HighlightRun highlights(std::vector<uint16_t> planes, float red, float green, float blue) {
  DefaultedRecord r;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_TRUE(
      replace_padded_copy(r.info.sigma.foveon_matrix_sunlight, std::span<const float>(identity)));
  r.info.colour.daylight_red = red;
  r.info.colour.daylight_green = green;
  r.info.colour.daylight_blue = blue;
  for (uint16_t& s : r.info.sigma.foveon_full_sat) s = 4000;
  r.info.geometry.width = int32_t(planes.size() / 3);
  r.info.geometry.height = 1;
  r.info.geometry.left_trim = r.info.geometry.right_trim = r.info.geometry.top_trim =
      r.info.geometry.bottom_trim = 0;
  r.info.cfa_pix = planes.data();
  r.info.cfa_pix_size = planes.size() * 2;
  foveon_highlight_correction(&r.info);
  r.info.cfa_pix = nullptr;
  return {planes, r.info.error_code};
}

// Factors (2, 1, 1.5): a position below the knee stays, one with only green saturated moves
// towards the balanced mean.
TEST(FoveonHighlights, BlendsSaturatedPositions) {
  const HighlightRun run = highlights({3999, 3000, 2000, 4000, 2500, 3500}, 2.0f, 1.0f, 1.5f);
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.planes, (std::vector<uint16_t>{3999, 2968, 2000, 4270, 2500, 3541}));
}

// A zero daylight gain cannot balance anything: the load fails instead of dividing by it.
TEST(FoveonHighlights, ZeroBalanceIsAnError) {
  const HighlightRun run = highlights({4000, 4000, 4000}, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(run.error, kLoaderDataError);
  EXPECT_EQ(run.planes, (std::vector<uint16_t>{4000, 4000, 4000}));
}

struct Listed {
  std::vector<std::array<uint16_t, 2>> pixels;
  void attach(_QVImageInfo* info) {
    HeapArray<uint16_t[2]> list = heap_array_zeroed<uint16_t[2]>(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      list[i][0] = pixels[i][0];
      list[i][1] = pixels[i][1];
    }
    replace_block(info->sigma.foveon_bad_pixels, std::move(list));
    info->sigma.foveon_bad_pixels_count = uint32_t(pixels.size());
  }
};

// Planes whose sample at (r, c) of plane k is 100 (r + 1) + 10 c + k.
std::vector<uint16_t> ramp_planes() {
  std::vector<uint16_t> v(3 * kW * kH);
  for (uint64_t k = 0; k < 3; ++k)
    for (uint64_t r = 0; r < kH; ++r)
      for (uint64_t c = 0; c < kW; ++c) v[k * kW * kH + r * kW + c] = uint16_t(100 * (r + 1) + 10 * c + k);
  return v;
}

TEST(FoveonBadPixels, OlderRepairCopiesEdgesAndAveragesInterior) {
  DefaultedRecord r;
  Listed{{{2, 0}, {0, 3}, {2, 3}, {2, 4}}}.attach(&r.info);
  std::vector<uint16_t> planes = ramp_planes();
  repair_sd_bad_pixels(&r.info, {planes.data(), kW, kH}, 0, 0);
  const auto at = [&](int k, uint64_t row, uint64_t col) {
    return planes[uint64_t(k) * kW * kH + row * kW + col];
  };
  EXPECT_EQ(at(1, 2, 0), 311);  // column 0 takes column 1
  EXPECT_EQ(at(2, 0, 3), 132);  // top row: mean of left and right
  // (2, 3) waits while (2, 4) is marked: above, left, below; then (2, 4) uses it.
  EXPECT_EQ(at(0, 2, 3), (230 + 320 + 430) / 3);
  EXPECT_EQ(at(0, 2, 4), (240 + at(0, 2, 3) + 350 + 440) / 4);
}

TEST(FoveonBadPixels, TrueRepairReplacesOutOfRangePlanesOnly) {
  DefaultedRecord r;
  Listed{{{2, 3}}}.attach(&r.info);
  std::vector<uint16_t> planes = ramp_planes();
  planes[kW * kH + 2 * kW + 3] = 4090;  // plane 1 above 4095 - black
  repair_true_bad_pixels(&r.info, {planes.data(), kW, kH}, 0, 0, 15);
  EXPECT_EQ(planes[2 * kW + 3], (230 + 320 + 340 + 430 + 330) / 5);
  EXPECT_EQ(planes[kW * kH + 2 * kW + 3], (231 + 321 + 341 + 431) / 4);
}

}  // namespace
