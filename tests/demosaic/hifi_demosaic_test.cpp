#include "demosaic/hifi_demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/mosaic.h"
#include "tests/support/test_paths.h"

namespace {

using test_support::CfaLayout;
using test_support::RgbImage;

constexpr int kTrim = 2;

// A plane with its geometry, as a driver receives it.
struct Plane {
  int width;
  int height;
  uint32_t filters;
  std::vector<uint16_t> samples;
  uint16_t at(int64_t row, int64_t col) const { return samples[size_t(row * width + col)]; }
};

Plane plane_of(const RgbImage& image, CfaLayout layout) {
  return {image.width, image.height, test_support::bayer_filters(layout),
          test_support::mosaic(image, layout)};
}

Plane random_plane(int width, int height, uint32_t filters, int white, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, white);
  Plane plane{width, height, filters, std::vector<uint16_t>(size_t(width) * size_t(height))};
  for (uint16_t& v : plane.samples) v = static_cast<uint16_t>(value(random));
  return plane;
}

// The trimmed output of the driver: `width - 2 trim` x `height - 2 trim` pixels.
RgbImage run_hifi(const Plane& plane, uint16_t white, int threads, int trim = kTrim) {
  RgbImage out{plane.width - 2 * trim, plane.height - 2 * trim, white, {}};
  out.samples.assign(size_t(out.width) * size_t(out.height) * 3, 0);
  EXPECT_EQ(
      demosaic_hifi(plane.samples.data(), plane.width, plane.height, plane.width * 2,
                    out.samples.data(), trim, trim, trim, trim, plane.filters, white, threads),
      0);
  return out;
}

uint16_t pixel(const RgbImage& image, int64_t row, int64_t col, int channel) {
  return image.samples[size_t((row * image.width + col) * 3 + channel)];
}

RgbImage uniform(int width, int height, uint16_t white, std::array<uint16_t, 3> colour) {
  RgbImage image{width, height, white, {}};
  for (int64_t i = 0; i < int64_t{width} * height; ++i) {
    image.samples.insert(image.samples.end(), colour.begin(), colour.end());
  }
  return image;
}

TEST(HifiDemosaic, FlatFieldsAndConstantColoursAreReproduced) {
  const std::array<uint16_t, 3> colours[] = {
      {0, 0, 0}, {1000, 1000, 1000}, {4095, 4095, 4095}, {3000, 1200, 400}, {50, 2500, 4000}};
  for (CfaLayout layout : test_support::kBayerLayouts) {
    for (const auto& colour : colours) {
      const RgbImage out = run_hifi(plane_of(uniform(37, 41, 4095, colour), layout), 4095, 4);
      for (size_t i = 0; i < out.samples.size(); ++i) {
        // Truncation may take one unit off green, which the chroma passes scale by the
        // chroma-to-green ratio; a grey field therefore stays within one unit.
        const int channel = int(i % 3);
        const bool grey = colour[0] == colour[1] && colour[1] == colour[2];
        const double slack = grey ? 1.0 : 1.0 + double(colour[channel]) / colour[1];
        ASSERT_NEAR(out.samples[i], colour[channel], slack)
            << test_support::cfa_layout_name(layout) << " pixel " << i / 3 << " channel "
            << channel;
      }
    }
  }
}

TEST(HifiDemosaic, ComputedValuesStayWithinTheWhiteLevel) {
  // Noise is the hardest case for overshoot; samples never exceed white, so neither may the
  // output, and a white field stays white.
  const Plane noise = random_plane(64, 48, 0x16161616, 1023, 3);
  for (uint16_t v : run_hifi(noise, 1023, 2).samples) ASSERT_LE(v, 1023);
  Plane white = noise;
  std::fill(white.samples.begin(), white.samples.end(), 1023);
  for (uint16_t v : run_hifi(white, 1023, 2).samples) ASSERT_EQ(v, 1023);
}

// hifi_green_at on a plane extended by two rows or columns (keeping the pattern phase) whose
// added samples are what the clamping rules substitute must equal the call on the original.
TEST(HifiDemosaic, GreenEstimateTakesMissingFarSamplesFromTheClampingRules) {
  const Plane plane = random_plane(12, 12, 0x94949494, 4000, 11);
  const int w = plane.width;
  const int h = plane.height;
  // Extended by 2 on every side: (r, c) of the original is (r + 2, c + 2).
  Plane big{w + 4, h + 4, plane.filters, std::vector<uint16_t>(size_t(w + 4) * size_t(h + 4))};
  const auto source_row = [&](int r) {
    return r == -1 ? 1 : r == h ? h - 2 : r == h + 1 ? h - 1 : r;
  };
  for (int r = -2; r < h + 2; ++r) {
    for (int c = -2; c < w + 2; ++c) {
      const int sr = r == -2 ? 0 : source_row(r);
      const int sc = c == -2 ? 0 : (c == -1 ? 1 : c == w ? w - 2 : c == w + 1 ? w - 1 : c);
      big.samples[size_t((r + 2) * (w + 4) + c + 2)] = plane.at(sr, sc);
    }
  }
  // Sites near each edge: distance-3 rows or columns fall outside for rows/cols 2 and h-3.
  for (int row : {2, 3, 5, h - 4, h - 3}) {
    for (int col : {2, 3, 6, w - 4, w - 3}) {
      if (filter_colour(plane.filters, row, col) == 1) continue;
      // Below and right, distance 3 is replaced by distance 1: the extension row h (col w)
      // must then hold row h - 2 (col w - 2), which is what source_row gives.
      EXPECT_EQ(hifi_green_at(row, col, w, h, plane.samples.data(), 4000),
                hifi_green_at(row + 2, col + 2, w + 4, h + 4, big.samples.data(), 4000))
          << row << "," << col;
    }
  }
}

// Runs the passes one by one on a single job over the whole area (the plain sweep).
struct Stages {
  RgbImage after_green, after_refine, after_rb, done;
};

Stages run_stages(const Plane& plane, uint16_t white) {
  demosaic_band_job area =
      make_band_job(plane.width, plane.height, kTrim, kTrim, kTrim, kTrim, plane.filters);
  RgbImage out{area.inner_width, area.rows, white, {}};
  out.samples.assign(size_t(area.inner_width) * size_t(area.rows) * 3, 0);
  area.cfa = plane.samples.data();
  area.out = out.samples.data();
  area.white = white;
  Stages stages;
  hifi_pass_green(&area);
  stages.after_green = out;
  hifi_pass_green_refine(&area);
  stages.after_refine = out;
  hifi_pass_chroma_at_rb(&area);
  stages.after_rb = out;
  hifi_pass_chroma_at_green(&area);
  stages.done = out;
  return stages;
}

TEST(HifiDemosaic, PassesFollowTheirRulesSiteBySite) {
  const uint16_t white = 4095;
  const float eps = white * 0.00001f;
  for (uint32_t filters : {0x94949494u, 0x61616161u}) {
    const Plane plane = random_plane(23, 19, filters, white, 5);
    const Stages s = run_stages(plane, white);
    const int64_t w = s.done.width;
    const int64_t h = s.done.height;
    const auto out = [&](const RgbImage& image, int64_t r, int64_t c, int ch) -> float {
      return pixel(image, r - kTrim, c - kTrim, ch);  // plane coordinates
    };
    const auto raw = [&](int64_t r, int64_t c) -> float { return plane.at(r, c); };
    for (int64_t r = kTrim; r < kTrim + h; ++r) {
      for (int64_t c = kTrim; c < kTrim + w; ++c) {
        const int colour = filter_colour(filters, r, c);
        const bool interior =
            r >= kTrim + 2 && r <= kTrim + h - 2 && c >= kTrim + 2 && c <= kTrim + w - 2;
        SCOPED_TRACE(testing::Message()
                     << std::hex << filters << std::dec << " at " << r << "," << c);
        if (colour != 1) {
          ASSERT_EQ(out(s.done, r, c, colour), raw(r, c));
          ASSERT_EQ(out(s.done, r, c, 1), hifi_green_at(int(r), int(c), plane.width, plane.height,
                                                        plane.samples.data(), white));
          // Pass 3: the other chroma through the diagonal greens.
          const float G0 = out(s.done, r, c, 1);
          float g[4], x[4], wsum = 0, wk[4];
          const int dr[4] = {-1, -1, 1, 1};
          const int dc[4] = {-1, 1, -1, 1};
          for (int k = 0; k < 4; ++k) {
            x[k] = raw(r + dr[k], c + dc[k]);
            g[k] = interior ? out(s.after_refine, r + dr[k], c + dc[k], 1)
                            : raw(r + 2 * dr[k], c + dc[k]);
            wsum += wk[k] = eps / (std::fabs(g[k] - G0) + eps);
          }
          float X = 0, Gd = 0;
          for (int k = 0; k < 4; ++k) {
            X += wk[k] / wsum * x[k];
            Gd += wk[k] / wsum * g[k];
          }
          const float expected = X * (eps + G0) / (eps + 0.3f * G0 + 0.7f * Gd);
          ASSERT_NEAR(out(s.done, r, c, 2 - colour), std::clamp<float>(expected, 0, white), 1);
        } else {
          const int across = filter_colour(filters, r, c + 1);
          const int down = 2 - across;
          const bool refined =
              r >= kTrim + 2 && r < kTrim + h - 2 && c >= kTrim + 2 && c < kTrim + w - 2;
          if (!refined) {
            ASSERT_EQ(out(s.done, r, c, 1), raw(r, c)) << "unrefined border";
          }
          if (!interior) {
            ASSERT_EQ(out(s.done, r, c, across), int(raw(r, c - 1) + raw(r, c + 1)) / 2);
            ASSERT_EQ(out(s.done, r, c, down), int(raw(r - 1, c) + raw(r + 1, c)) / 2);
            continue;
          }
          // Pass 4: both chroma through the four direct neighbours.
          const float G0 = out(s.done, r, c, 1);
          const int dr[4] = {-1, 1, 0, 0};
          const int dc[4] = {0, 0, -1, 1};
          float wk[4], wsum = 0;
          for (int k = 0; k < 4; ++k) {
            wsum += wk[k] = eps / (std::fabs(out(s.done, r + dr[k], c + dc[k], 1) - G0) + eps);
          }
          float Gm = 0, a = 0, d = 0;
          for (int k = 0; k < 4; ++k) {
            Gm += wk[k] / wsum * out(s.done, r + dr[k], c + dc[k], 1);
            a += wk[k] / wsum * out(s.after_rb, r + dr[k], c + dc[k], across);
            d += wk[k] / wsum * out(s.after_rb, r + dr[k], c + dc[k], down);
          }
          const float ratio = (G0 + eps) / (eps + 0.3f * G0 + 0.7f * Gm);
          ASSERT_NEAR(out(s.done, r, c, across), std::clamp<float>(ratio * a, 0, white), 1);
          ASSERT_NEAR(out(s.done, r, c, down), std::clamp<float>(ratio * d, 0, white), 1);
        }
      }
    }
  }
}

// Sites of a row are estimated several at a time where they can be: how a row's columns are
// split between jobs must not change a single bit.
TEST(HifiDemosaic, ChromaPassesGiveTheSameBitsOverAnyColumnSplit) {
  const uint16_t white = 16383;
  for (uint32_t filters : {0x94949494u, 0x61616161u}) {
    const Plane plane = random_plane(61, 17, filters, white, 9);
    const Stages s = run_stages(plane, white);
    for (int32_t piece : {1, 2, 3, 5, 7, 8, 9, 13}) {
      demosaic_band_job area =
          make_band_job(plane.width, plane.height, kTrim, kTrim, kTrim, kTrim, plane.filters);
      RgbImage out = s.after_refine;
      area.cfa = plane.samples.data();
      area.out = out.samples.data();
      area.white = white;
      for (demosaic_band_pass pass : {hifi_pass_chroma_at_rb, hifi_pass_chroma_at_green}) {
        for (int32_t first = area.first_col; first < area.col_end; first += piece) {
          demosaic_band_job job = area;
          job.first_col = first;
          job.col_end = std::min(area.col_end, first + piece);
          pass(&job);
        }
      }
      EXPECT_EQ(out.samples, s.done.samples)
          << std::hex << filters << std::dec << " in pieces of " << piece;
    }
  }
}

// The refinement works down the rows in place: each green site mixes its eight neighbours,
// the two above already refined and the two below not yet.
TEST(HifiDemosaic, RefinementMixesRefinedGreensAboveAndRawGreensBelow) {
  const uint16_t white = 4095;
  const float eps = white * 0.00001f;
  const Plane plane = random_plane(21, 25, 0x49494949, white, 9);
  const Stages s = run_stages(plane, white);
  const RgbImage& before = s.after_green;
  const RgbImage& after = s.after_refine;
  for (int64_t r = 2; r < before.height - 2; ++r) {
    for (int64_t c = 2; c < before.width - 2; ++c) {
      if (filter_colour(plane.filters, r + kTrim, c + kTrim) != 1) continue;
      const float C = pixel(before, r, c, 1);
      const auto g = [&](const RgbImage& image, int dr, int dc) -> float {
        return pixel(image, r + dr, c + dc, 1);
      };
      const float n[8] = {g(before, -1, 0), g(before, 1, 0), g(before, 0, -1), g(before, 0, 1),
                          g(after, -1, -1), g(before, 1, 1), g(after, -1, 1),  g(before, 1, -1)};
      float line[4];
      for (int k = 0; k < 4; ++k) line[k] = std::fabs((n[2 * k] + n[2 * k + 1]) / 2 - C);
      float sum = 0, weights = 0;
      for (int k = 0; k < 8; ++k) {
        const float wk = eps / (eps + line[k / 2] + std::fabs(n[k] - C));
        sum += wk * n[k];
        weights += wk;
      }
      const float wc = eps / (eps + 0.25f * *std::min_element(line, line + 4));
      EXPECT_NEAR(pixel(after, r, c, 1), (sum + wc * C) / (weights + wc), 1) << r << "," << c;
    }
  }
}

TEST(HifiDemosaic, SameResultOnAnyNumberOfThreadsAsOneSweep) {
  const RgbImage chart = test_support::make_chart(test_support::Chart::kZonePlate, 150, 230, 16383);
  const Plane plane = plane_of(chart, CfaLayout::grbg);
  const RgbImage swept = run_stages(plane, 16383).done;
  for (int threads : {1, 2, 3, 8, 16}) {
    EXPECT_EQ(run_hifi(plane, 16383, threads).samples, swept.samples) << threads << " threads";
  }
}

TEST(HifiDemosaic, ShortAreasRunAsOneBandAndEmptyAreasWriteNothing) {
  const Plane plane = random_plane(40, 20, 0x94949494, 255, 1);  // 16 rows inside the trims
  const RgbImage out = run_hifi(plane, 255, 8);
  EXPECT_EQ(out.samples, run_stages(plane, 255).done.samples);

  std::vector<uint16_t> untouched(300, 77);
  const Plane tiny = random_plane(4, 40, 0x94949494, 255, 1);
  EXPECT_EQ(demosaic_hifi(tiny.samples.data(), 4, 40, 8, untouched.data(), 0, 0, 0, 0, tiny.filters,
                          255, 4),
            -1);
  EXPECT_EQ(untouched, std::vector<uint16_t>(300, 77));
}

// Quality: HiFi must do clearly better than bilinear interpolation, away from the borders
// (it wins by 3 to 12 dB on these images).
constexpr int kQualityBorder = 4;
constexpr double kMarginOverBilinear = 2.0;

void expect_better_than_bilinear(const RgbImage& truth, CfaLayout layout, const std::string& what) {
  const Plane plane = plane_of(truth, layout);
  const uint16_t white = static_cast<uint16_t>(truth.max_value);
  const RgbImage inner =
      test_support::crop(truth, kTrim, kTrim, truth.width - 2 * kTrim, truth.height - 2 * kTrim);
  const double hifi = test_support::colour_psnr(inner, run_hifi(plane, white, 4), kQualityBorder);
  const double bilinear = test_support::colour_psnr(
      inner,
      test_support::bilinear_demosaic(plane.samples, plane.width, plane.height, layout, kTrim),
      kQualityBorder);
  EXPECT_GE(hifi, bilinear + kMarginOverBilinear)
      << what << " " << test_support::cfa_layout_name(layout);
  testing::Test::RecordProperty(
      what + "_" + test_support::cfa_layout_name(layout),
      std::to_string(hifi) + " dB (bilinear " + std::to_string(bilinear) + " dB)");
}

TEST(HifiDemosaicQuality, BetterThanBilinearOnEveryChartAndLayout) {
  for (test_support::Chart chart : test_support::kCharts) {
    const RgbImage truth = test_support::make_chart(chart, 120, 96, 16383);
    for (CfaLayout layout : test_support::kBayerLayouts) {
      expect_better_than_bilinear(truth, layout, test_support::chart_name(chart));
    }
  }
}

TEST(HifiDemosaicQuality, BetterThanBilinearOnNaturalPhotographs) {
  for (const char* name : {"astronaut", "chelsea", "coffee", "rocket"}) {
    OR_REQUIRE_SAMPLE(path, std::string("photos/") + name + ".png");
    // Half size keeps the sanitizer run short; the centre holds the subject.
    const RgbImage half = test_support::downscale_half(test_support::read_test_chart(path));
    const int side = std::min({half.width, half.height, 160});
    const RgbImage truth =
        test_support::crop(half, (half.width - side) / 2, (half.height - side) / 2, side, side);
    for (CfaLayout layout : test_support::kBayerLayouts) {
      expect_better_than_bilinear(truth, layout, name);
    }
  }
}

}  // namespace
