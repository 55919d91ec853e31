#include "demosaic/v2_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"

namespace {

using test_support::CfaLayout;
using test_support::RgbImage;

std::vector<uint16_t> run_v2(const std::vector<uint16_t>& plane, int width, int height,
                             std::array<int, 4> trims, uint32_t filters, uint16_t white,
                             int threads) {
  const int w = width - std::max(trims[0], 2) - std::max(trims[1], 2);
  const int h = height - std::max(trims[2], 2) - std::max(trims[3], 2);
  std::vector<uint16_t> out(size_t(w) * size_t(h) * 3, test_support::kUnwrittenSample);
  EXPECT_EQ(demosaic_v2(plane.data(), width, height, width * 2, out.data(), trims[0], trims[1],
                        trims[2], trims[3], filters, white, threads),
            0);
  return out;
}

std::vector<uint16_t> random_plane(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  return plane;
}

TEST(V2Demosaic, FlatGreyKeepsItsLevel) {
  for (uint16_t level : {0, 700, 65535}) {
    for (CfaLayout layout : test_support::kBayerLayouts) {
      const std::vector<uint16_t> out =
          run_v2(std::vector<uint16_t>(41 * 37, level), 41, 37, {0, 3, 1, 4},
                 test_support::bayer_filters(layout), 65535, 4);
      for (uint16_t v : out) {
        ASSERT_EQ(v, level) << test_support::cfa_layout_name(layout) << " level " << level;
      }
    }
  }
}

// Along a step edge the green comes from the axis that does not cross it, so a grey edge
// keeps its green exactly on both sides; an estimate across the edge would smear it.
TEST(V2Demosaic, GreenFollowsAStepEdgeAlongEitherAxis) {
  constexpr int kEdgeSide = 40;
  for (bool vertical : {true, false}) {
    for (CfaLayout layout : test_support::kBayerLayouts) {
      std::vector<uint16_t> plane(kEdgeSide * kEdgeSide);
      for (int row = 0; row < kEdgeSide; ++row) {
        for (int col = 0; col < kEdgeSide; ++col)
          plane[size_t(row * kEdgeSide + col)] = (vertical ? col : row) < 19 ? 1000 : 3000;
      }
      const std::vector<uint16_t> out = run_v2(plane, kEdgeSide, kEdgeSide, {2, 2, 2, 2},
                                               test_support::bayer_filters(layout), 65535, 1);
      for (int row = 2; row < kEdgeSide - 2; ++row) {
        for (int col = 2; col < kEdgeSide - 2; ++col) {
          const uint16_t green = out[size_t(((row - 2) * (kEdgeSide - 4) + col - 2) * 3 + 1)];
          ASSERT_EQ(green, plane[size_t(row * kEdgeSide + col)])
              << (vertical ? "vertical " : "horizontal ") << test_support::cfa_layout_name(layout)
              << " at " << row << "," << col;
        }
      }
    }
  }
}

// The diagonal refinements work on rows of alternating parity counted from the area's top, so
// an odd top trim and any split into bands give the same bytes.
TEST(V2Demosaic, SameBytesForEveryThreadCount) {
  const std::vector<uint16_t> plane = random_plane(97, 403, 3);
  for (std::array<int, 4> trims : {std::array{2, 2, 2, 2}, std::array{3, 4, 3, 2}}) {
    const std::vector<uint16_t> one = run_v2(plane, 97, 403, trims, 0x61616161, 4095, 1);
    for (int threads : {2, 3, 8, 16}) {
      EXPECT_EQ(run_v2(plane, 97, 403, trims, 0x61616161, 4095, threads), one)
          << threads << " threads, top trim " << trims[2];
    }
  }
}

// Every site keeps its sample in its own channel; what is estimated is clipped to white.
TEST(V2Demosaic, SamplesStayAndEstimatesAreClipped) {
  const std::vector<uint16_t> plane = random_plane(64, 48, 9);
  constexpr uint16_t kClipWhite = 1023;
  for (CfaLayout layout : test_support::kBayerLayouts) {
    const std::vector<uint16_t> out =
        run_v2(plane, 64, 48, {2, 2, 2, 2}, test_support::bayer_filters(layout), kClipWhite, 4);
    for (int row = 2; row < 46; ++row) {
      for (int col = 2; col < 62; ++col) {
        const int own = test_support::cfa_color(layout, row, col);
        for (int c = 0; c < 3; ++c) {
          const uint16_t v = out[size_t(((row - 2) * 60 + col - 2) * 3 + c)];
          if (c == own) {
            ASSERT_EQ(v, plane[size_t(row * 64 + col)]) << row << "," << col;
          } else {
            ASSERT_LE(v, kClipWhite) << row << "," << col << " channel " << c;
          }
        }
      }
    }
  }
}

// Both codes run the method at the 16-bit white level, whatever the file's.
TEST(V2Demosaic, CodesTwoHundredAndTwoHundredTenGiveOneImage) {
  const std::vector<uint16_t> plane = random_plane(50, 44, 5);
  const std::vector<uint16_t> expected = run_v2(plane, 50, 44, {3, 2, 2, 5}, 0x49494949, 65535, 4);
  for (int code : {200, 210}) {
    test_support::DemosaicRecord record(plane, 50, 44, {3, 2, 2, 5});
    record.info.filters = 0x49494949;
    record.info.levels.final_maximum = 1000;
    ASSERT_EQ(demosaic_dispatch(&record.info, code), kStatusSuccess) << code;
    EXPECT_EQ(record.info.demosaicType, code);
    EXPECT_EQ(record.out, expected) << code;
  }
}

TEST(V2Demosaic, EmptyAreasWriteNothing) {
  std::vector<uint16_t> out(300, 77);
  const std::vector<uint16_t> tiny = random_plane(4, 40, 1);
  EXPECT_EQ(demosaic_v2(tiny.data(), 4, 40, 8, out.data(), 0, 0, 0, 0, 0x94949494, 255, 4), -1);
  EXPECT_EQ(demosaic_v2(nullptr, 40, 40, 80, out.data(), 2, 2, 2, 2, 0x94949494, 255, 4), -1);
  EXPECT_EQ(out, std::vector<uint16_t>(300, 77));
}

// Where detail is fine, directed interpolation keeps it: on a zone plate whose rings reach 0.2
// cycles a pixel the method is well ahead of bilinear interpolation (about 4 dB; smooth charts
// leave the two within 2 dB of each other, either way).
TEST(V2DemosaicQuality, BeatsBilinearOnFineDetail) {
  constexpr int kChartSide = 160;
  constexpr uint16_t kChartWhite = 16383;
  const RgbImage chart = test_support::make_chart(test_support::Chart::kZonePlate, kChartSide,
                                                  kChartSide, kChartWhite);
  const RgbImage truth = test_support::crop(chart, 2, 2, kChartSide - 4, kChartSide - 4);
  for (CfaLayout layout : test_support::kBayerLayouts) {
    const std::vector<uint16_t> plane = test_support::mosaic(chart, layout);
    const double bilinear = test_support::colour_psnr(
        truth, test_support::bilinear_demosaic(plane, kChartSide, kChartSide, layout, 2), 4);
    const RgbImage out{kChartSide - 4, kChartSide - 4, kChartWhite,
                       run_v2(plane, kChartSide, kChartSide, {2, 2, 2, 2},
                              test_support::bayer_filters(layout), kChartWhite, 4)};
    const double v2 = test_support::colour_psnr(truth, out, 4);
    EXPECT_GT(v2, bilinear + 3.0) << test_support::cfa_layout_name(layout);
    testing::Test::RecordProperty(
        test_support::cfa_layout_name(layout),
        std::to_string(v2) + " dB (bilinear " + std::to_string(bilinear) + " dB)");
  }
}

}  // namespace
