#include "demosaic/legacy_vng.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/demosaic/kit_raw_record.h"
#include "tests/support/mosaic.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using Pixel = std::array<uint16_t, 4>;
constexpr uint16_t kUnset = 0xABCD;

// Cyan, magenta on even rows, yellow, green on odd ones: planes 0 to 3.
constexpr uint32_t kCmygFilters = 0xE4E4E4E4;

// A record on the legacy path with its plane and its four-sample image, which holds kUnset
// until the interpolation writes.
struct LegacyRecord {
  LegacyRecord(std::vector<uint16_t> plane, int width, int height, uint32_t filters, int colors)
      : cfa(std::move(plane)),
        image(size_t(width) * size_t(height), Pixel{kUnset, kUnset, kUnset, kUnset}) {
    info.geometry.width = width;
    info.geometry.height = height;
    info.filters = filters;
    info.colors = colors;
    info.colour.raw_color = 1;
    info.cfa_pix = cfa.data();
    info.cfa_pix_size = cfa.size() * 2;
    info.image = reinterpret_cast<uint16_t(*)[4]>(image.data());
  }
  const Pixel& at(int row, int col) const { return image[size_t(row * info.geometry.width + col)]; }
  std::vector<uint16_t> cfa;
  std::vector<Pixel> image;
  _QVImageInfo info{};
};

// A plane whose every colour has one level of its own.
std::vector<uint16_t> levels_plane(int width, int height, uint32_t filters,
                                   std::array<uint16_t, 4> levels) {
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      plane[size_t(row * width + col)] =
          levels[size_t((filters >> (((row << 1 & 14) | (col & 1)) << 1)) & 3)];
    }
  }
  return plane;
}

// Flat colours have no gradients: inside the outer ring each pixel holds every level, and the
// camera-colour conversion of four colours averages the two greens (planes 1 and 3).
TEST(LegacyVng, FlatColoursFillEveryPixel) {
  const std::array<uint16_t, 4> levels{100, 200, 300, 410};
  LegacyRecord record(levels_plane(11, 9, kCmygFilters, levels), 11, 9, kCmygFilters, 4);
  demosaic_legacy_vng(&record.info);
  EXPECT_EQ(record.info.trim, 1);
  EXPECT_EQ(record.info.error_code, 0);
  for (int row = 1; row < 8; ++row) {
    for (int col = 1; col < 10; ++col) {
      EXPECT_EQ(record.at(row, col), (Pixel{100, 305, 300, 410})) << row << "," << col;
    }
  }
}

// The outer ring keeps only its own sample; the rest of its pixel stays as it was.
TEST(LegacyVng, OuterRingKeepsOnlyItsSample) {
  std::mt19937 random(3);
  std::vector<uint16_t> plane(13 * 10);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  LegacyRecord record(plane, 13, 10, kCmygFilters, 4);
  demosaic_legacy_vng(&record.info);
  for (int row = 0; row < 10; ++row) {
    for (int col = 0; col < 13; ++col) {
      if (row != 0 && row != 9 && col != 0 && col != 12) continue;
      const int own = ((kCmygFilters >> (((row << 1 & 14) | (col & 1)) << 1)) & 3);
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(record.at(row, col)[size_t(c)], c == own ? plane[size_t(row * 13 + col)] : kUnset)
            << row << "," << col << " sample " << c;
      }
    }
  }
}

// The second ring gets bilinear values only: the mean of each colour among the eight
// neighbours, direct ones counting twice.
TEST(LegacyVng, SecondRingIsBilinear) {
  std::mt19937 random(5);
  std::vector<uint16_t> plane(12 * 12);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  // Three colours keep the camera colour untouched in conversion.
  const uint32_t filters = 0x94949494;
  LegacyRecord record(plane, 12, 12, filters, 3);
  demosaic_legacy_vng(&record.info);
  const auto colour = [&](int row, int col) {
    return int((filters >> (((row << 1 & 14) | (col & 1)) << 1)) & 3);
  };
  for (auto [row, col] :
       {std::pair{1, 1}, std::pair{1, 6}, std::pair{10, 4}, std::pair{5, 1}, std::pair{8, 10}}) {
    int sum[3] = {}, weight[3] = {};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dy == 0 && dx == 0) continue;
        const int w = (dy == 0 || dx == 0) ? 2 : 1;
        sum[colour(row + dy, col + dx)] += w * plane[size_t((row + dy) * 12 + col + dx)];
        weight[colour(row + dy, col + dx)] += w;
      }
    }
    for (int c = 0; c < 3; ++c) {
      const uint16_t expected =
          c == colour(row, col) ? plane[size_t(row * 12 + col)] : uint16_t(sum[c] / weight[c]);
      EXPECT_EQ(record.at(row, col)[size_t(c)], expected) << row << "," << col << " " << c;
    }
  }
}

// One colour: no interpolation, the sample copied into red, green and blue.
TEST(LegacyVng, OneColourBecomesGrey) {
  std::mt19937 random(7);
  std::vector<uint16_t> plane(9 * 8);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 65536);
  LegacyRecord record(plane, 9, 8, 0, 1);
  demosaic_legacy_vng(&record.info);
  for (int row = 1; row < 7; ++row) {
    for (int col = 1; col < 8; ++col) {
      const uint16_t v = plane[size_t(row * 9 + col)];
      EXPECT_EQ(record.at(row, col), (Pixel{v, v, v, kUnset})) << row << "," << col;
    }
  }
}

// Out of camera colour, each pixel is the matrix times its colours, clipped to 16 bits.
TEST(LegacyVng, MatrixConversion) {
  LegacyRecord record(levels_plane(10, 10, kCmygFilters, {1000, 2000, 3000, 4000}), 10, 10,
                      kCmygFilters, 4);
  record.info.colour.raw_color = 0;
  const float matrix[3][4] = {{1, 0.5f, 0, 0}, {0, 0, 0.25f, 1}, {-2, 0, 0, 0}};
  std::copy(&matrix[0][0], &matrix[0][0] + 12, &record.info.colour.rgb_cam[0][0]);
  demosaic_legacy_vng(&record.info);
  EXPECT_EQ(record.at(5, 5), (Pixel{2000, 4750, 0, 4000}));
  record.info.colour.rgb_cam[0][0] = 100;
  demosaic_legacy_vng(&record.info);
  EXPECT_EQ(record.at(5, 5)[0], 65535);
}

// A pattern of eight rows whose fourth colour shows on row 0 only: sites two rows away from it
// have no neighbour of that colour and keep what they held rather than divide by zero; sites
// beside it average it.
TEST(LegacyVng, ColourMissingAroundASiteIsLeftAlone) {
  // Row 0: colours 3 and 1; then rows of 1 and 2 and rows of 0 and 1 in turn.
  const uint32_t filters = 0x94949497;
  LegacyRecord record(std::vector<uint16_t>(16 * 16, 800), 16, 16, filters, 4);
  demosaic_legacy_vng(&record.info);
  EXPECT_EQ(record.at(4, 4)[3], kUnset);
  EXPECT_EQ(record.at(7, 4)[3], 800);
}

TEST(LegacyVng, SmallAndOddPlanes) {
  for (auto [width, height] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 3}, std::pair{4, 5},
                               std::pair{5, 5}, std::pair{6, 5}, std::pair{7, 9}}) {
    std::mt19937 random(uint32_t(width * 31 + height));
    std::vector<uint16_t> plane(size_t(width) * size_t(height));
    for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
    LegacyRecord record(plane, width, height, kCmygFilters, 4);
    demosaic_legacy_vng(&record.info);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const int own = ((kCmygFilters >> (((row << 1 & 14) | (col & 1)) << 1)) & 3);
        if (own == 1) continue;  // the conversion averages it with plane 3
        EXPECT_EQ(record.at(row, col)[size_t(own)], plane[size_t(row * width + col)])
            << width << "x" << height << " at " << row << "," << col;
      }
    }
  }
}

TEST(LegacyDispatch, RunsOnTheImageAndRecordsTheCode) {
  LegacyRecord record(levels_plane(10, 10, kCmygFilters, {100, 200, 300, 400}), 10, 10,
                      kCmygFilters, 4);
  std::vector<uint16_t> out(8 * 8 * 3, kUnset);
  record.info.img_pix = out.data();
  record.info.img_pix_size = out.size() * 2;
  ASSERT_EQ(demosaic_dispatch(&record.info, 2500), kStatusSuccess);
  EXPECT_EQ(record.info.demosaicType, 2500);
  EXPECT_EQ(record.info.trim, 1);
  EXPECT_EQ(record.at(4, 4), (Pixel{100, 300, 300, 400}));
  EXPECT_EQ(out, std::vector<uint16_t>(out.size(), kUnset));

  record.info.cfa_pix_size -= 1;
  EXPECT_EQ(demosaic_dispatch(&record.info, 0), kStatusUnusableInput);
  EXPECT_EQ(record.info.demosaicType, -1);
}

TEST(LegacyDispatch, SameImageOnOneAndEightProcessors) {
  std::mt19937 random(11);
  std::vector<uint16_t> plane(203 * 151);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  LegacyRecord one(plane, 203, 151, kCmygFilters, 4);
  LegacyRecord eight(plane, 203, 151, kCmygFilters, 4);
  {
    dispatch::ScopedCpuCount cpus(1);
    ASSERT_EQ(demosaic_dispatch(&one.info, 0), kStatusSuccess);
  }
  dispatch::ScopedCpuCount cpus(8);
  ASSERT_EQ(demosaic_dispatch(&eight.info, 0), kStatusSuccess);
  EXPECT_EQ(one.image, eight.image);
}

// A kit-made DNG behind a cyan, magenta, yellow and green filter takes the legacy path through
// the decoder, and each interpolated plane follows the chart's light.
TEST(LegacyDispatch, KitMadeCmygDngDevelops) {
  constexpr int kWidth = 80, kHeight = 64;
  test_support::SyntheticDngOptions options;
  options.cmyg = true;
  options.white = 16383;
  const test_support::RgbImage chart =
      test_support::make_chart(test_support::Chart::kColourWaves, kWidth, kHeight, 255);
  const test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  kit_raw::RecordHandle info = kit_raw::open_kit_raw(file.path());
  ASSERT_EQ(info->use_bag_interpolation, 0);
  ASSERT_EQ(info->colors, 4);
  ASSERT_NE(info->image, nullptr);
  ASSERT_EQ(demosaic_dispatch(info.get(), 0), kStatusSuccess);
  EXPECT_EQ(info->demosaicType, 0);
  ASSERT_EQ(info->error_code, 0);
  // The planes' light as the filter records it: what each sample of the image should hold.
  double squared[4] = {};
  int64_t count = 0;
  for (int row = 2; row < kHeight - 2; ++row) {
    for (int col = 2; col < kWidth - 2; ++col, ++count) {
      std::array<double, 4> truth{};
      for (int p = 0; p < 4; ++p) {
        const auto& response = test_support::kCmygResponse[size_t(p)];
        const size_t at = size_t((row * kWidth + col) * 3);
        for (int c = 0; c < 3; ++c) {
          truth[size_t(p)] += response[size_t(c)] *
                              test_support::srgb_to_linear(chart.samples[at + size_t(c)] / 255.0) *
                              16383;
        }
      }
      const uint16_t* pix = info->image[row * kWidth + col];
      const double expected[4] = {truth[0], (truth[1] + truth[3]) / 2, truth[2], truth[3]};
      for (int s = 0; s < 4; ++s) squared[s] += std::pow(pix[s] - expected[s], 2);
    }
  }
  for (int s = 0; s < 4; ++s) {
    const double rms = std::sqrt(squared[s] / double(count));
    EXPECT_LT(rms, 16383 * 0.01) << "sample " << s;
    testing::Test::RecordProperty("rms_sample_" + std::to_string(s), std::to_string(rms));
  }
}

}  // namespace
