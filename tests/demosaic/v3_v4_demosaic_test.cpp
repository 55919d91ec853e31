#include "demosaic/v3_v4_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/demosaic/dispatched_output.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"

namespace {

using test_support::CfaLayout;
using test_support::RgbImage;

// The six colour methods by their codes.
constexpr std::array<int, 6> kColourCodes = {300, 310, 320, 330, 350, 360};

// A Bayer record as the image processor hands it over, with its buffers.
struct V3V4Record : test_support::DemosaicRecord {
  V3V4Record(std::vector<uint16_t> plane, int width, int height, uint32_t filters, int white,
             std::array<int, 4> trims = {2, 2, 2, 2} /* left, right, top, bottom */)
      : DemosaicRecord(std::move(plane), width, height, trims) {
    info.filters = filters;
    info.levels.final_maximum = white;
    info.levels.final_black = 64;
  }
};

std::vector<uint16_t> random_plane_to_white(int width, int height, int white, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, white);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (uint16_t& v : plane) v = static_cast<uint16_t>(value(random));
  return plane;
}

TEST(V3V4Demosaic, FlatFieldsStayFlatForEveryCode) {
  for (int code : kColourCodes) {
    for (uint16_t level : {0, 1000, 16383}) {
      for (CfaLayout layout : test_support::kBayerLayouts) {
        V3V4Record record(std::vector<uint16_t>(70 * 90, level), 70, 90,
                          test_support::bayer_filters(layout), 16383, {3, 2, 5, 2});
        for (uint16_t v : demosaiced(record, code)) {
          ASSERT_LE(std::abs(int(v) - int(level)), 1)
              << code << " " << test_support::cfa_layout_name(layout) << " level " << level;
        }
      }
    }
  }
}

TEST(V3V4Demosaic, SameBytesOnOneAndEightProcessors) {
  // Tall enough for several bands and several deconvolution tiles.
  const std::vector<uint16_t> plane = random_plane_to_white(300, 560, 4095, 7);
  for (int code : {300, 310, 320, 330, 350, 352, 360, 362}) {
    V3V4Record record(plane, 300, 560, 0x16161616, 4095, {3, 4, 2, 5});
    std::vector<uint16_t> one;
    {
      dispatch::ScopedCpuCount cpus(1);
      one = demosaiced(record, code);
    }
    dispatch::ScopedCpuCount cpus(8);
    EXPECT_EQ(demosaiced(record, code), one) << code;
  }
}

// Estimates that overshoot are stored at the white level. "v3 Ultimate" sharpens its green
// plane within the 16-bit range instead, so its green may pass the white level.
TEST(V3V4Demosaic, ValuesStayWithinTheWhiteLevel) {
  const std::vector<uint16_t> plane = random_plane_to_white(64, 48, 1023, 3);
  for (int code : kColourCodes) {
    const std::vector<uint16_t> out = demosaiced(V3V4Record(plane, 64, 48, 0x94949494, 1023), code);
    for (size_t i = 0; i < out.size(); ++i) {
      if (code == 330 && i % 3 == 1) continue;
      ASSERT_LE(out[i], 1023) << code;
    }
  }
}

// A record claiming a white level of 0 still demosaics: estimates store 0, samples stay.
TEST(V3V4Demosaic, ZeroWhiteLevelIsHandled) {
  const std::vector<uint16_t> plane = random_plane_to_white(40, 40, 4095, 5);
  for (int code : kColourCodes) {
    V3V4Record record(plane, 40, 40, 0x94949494, 0);
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
    EXPECT_EQ(std::count(record.out.begin(), record.out.end(), 0xABCD), 0) << code;
  }
}

TEST(V3V4Demosaic, ShortAreasRunAsOneBandAndEmptyAreasWriteNothing) {
  const std::vector<uint16_t> plane =
      random_plane_to_white(40, 20, 255, 1);  // 16 rows inside the trims
  for (int code : kColourCodes) {
    V3V4Record record(plane, 40, 20, 0x94949494, 255);
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
    EXPECT_EQ(std::count(record.out.begin(), record.out.end(), 0xABCD), 0) << code;
  }
  std::vector<uint16_t> untouched(300, 77);
  const std::vector<uint16_t> tiny = random_plane_to_white(4, 40, 255, 1);
  for (auto driver : {demosaic_v3_detail_plus, demosaic_v3_smooth, demosaic_v4_detail_plus,
                      demosaic_v4_smoother}) {
    EXPECT_EQ(driver(tiny.data(), 4, 40, 8, untouched.data(), 0, 0, 0, 0, 0x94949494, 255, 4), -1);
  }
  for (auto driver : {demosaic_v3_standard, demosaic_v3_ultimate}) {
    EXPECT_EQ(driver(tiny.data(), 4, 40, 8, untouched.data(), 0, 0, 0, 0, 0x94949494, 0, 255, 4),
              -1);
  }
  EXPECT_EQ(untouched, std::vector<uint16_t>(300, 77));
}

// The dual-pixel codes demosaic the second frame when the file has one, the main plane
// otherwise, with the v4 method of their family.
TEST(V3V4Demosaic, HalfPixelCodesTakeTheDualPixelFrame) {
  const std::vector<uint16_t> main = random_plane_to_white(64, 48, 4095, 11);
  const std::vector<uint16_t> second = random_plane_to_white(64, 48, 4095, 12);
  for (auto [code, plain] : {std::pair{352, 350}, std::pair{362, 360}}) {
    V3V4Record without(main, 64, 48, 0x94949494, 4095);
    EXPECT_EQ(demosaiced(without, code), demosaiced(without, plain)) << code;
    EXPECT_FALSE(without.info.canon.using_canon_dual_pixel_edr);

    V3V4Record with(main, 64, 48, 0x94949494, 4095);
    std::vector<uint16_t> frame = second;
    with.info.canon.data_offset_canon_dual_pixel = 4096;
    with.info.canon.data_length_canon_dual_pixel = 100;
    with.info.cfa_pix_canon_dual_pixel = frame.data();
    EXPECT_EQ(demosaiced(with, code),
              demosaiced(V3V4Record(second, 64, 48, 0x94949494, 4095), plain))
        << code;

    with.info.cfa_pix_canon_dual_pixel = nullptr;
    EXPECT_EQ(demosaic_dispatch(&with.info, code), kStatusOutOfMemory) << code;
    EXPECT_EQ(with.info.demosaicType, -1);
  }
}

// The error's part that changes from pixel to pixel (the error less its 3 x 3 mean), as a
// root mean square in per cent of white over the pixels `border` inside the edges: maze and
// zipper patterns live there, while smooth errors (a slightly soft ring) do not.
double pattern_error(const RgbImage& truth, const RgbImage& test, int border) {
  const auto error = [&](int64_t y, int64_t x, int c) {
    const size_t i = size_t((y * truth.width + x) * 3 + c);
    return double(test.samples[i]) - double(truth.samples[i]);
  };
  double sum = 0;
  int64_t count = 0;
  for (int64_t y = border; y < truth.height - border; ++y) {
    for (int64_t x = border; x < truth.width - border; ++x) {
      for (int c = 0; c < 3; ++c) {
        double mean = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) mean += error(y + dy, x + dx, c);
        }
        const double high = error(y, x, c) - mean / 9;
        sum += high * high;
        ++count;
      }
    }
  }
  return 100.0 * std::sqrt(sum / double(count)) / truth.max_value;
}

// On a zone plate whose rings reach 0.2 cycles a pixel, no method leaves a pixel-to-pixel
// error pattern above 1% of white, nor more than half what bilinear interpolation leaves
// (the methods leave 0.3% to 0.75%, bilinear 1.9%).
TEST(V3V4DemosaicQuality, ZonePlateShowsNoMazeOrZipper) {
  constexpr int kChartSide = 160;
  constexpr uint16_t kChartWhite = 16383;
  constexpr double kBound = 1.0;
  const RgbImage chart = test_support::make_chart(test_support::Chart::kZonePlate, kChartSide,
                                                  kChartSide, kChartWhite);
  const RgbImage truth = test_support::crop(chart, 2, 2, kChartSide - 4, kChartSide - 4);
  for (CfaLayout layout : test_support::kBayerLayouts) {
    const std::vector<uint16_t> plane = test_support::mosaic(chart, layout);
    const double bilinear = pattern_error(
        truth, test_support::bilinear_demosaic(plane, kChartSide, kChartSide, layout, 2), 4);
    for (int code : kColourCodes) {
      RgbImage out{kChartSide - 4, kChartSide - 4, kChartWhite,
                   demosaiced(V3V4Record(plane, kChartSide, kChartSide,
                                         test_support::bayer_filters(layout), kChartWhite),
                              code)};
      const double pattern = pattern_error(truth, out, 4);
      EXPECT_LE(pattern, kBound) << code << " " << test_support::cfa_layout_name(layout);
      EXPECT_LE(pattern, bilinear / 2) << code << " " << test_support::cfa_layout_name(layout);
      testing::Test::RecordProperty(
          std::to_string(code) + "_" + test_support::cfa_layout_name(layout),
          std::to_string(pattern) + "% (bilinear " + std::to_string(bilinear) + "%)");
    }
  }
}

}  // namespace
