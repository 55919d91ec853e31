/*
 * Tests the grey variants of the HiFi demosaic, codes 510 to 522, which turn a Bayer plane into
 * equal R, G and B samples. Flat colour fields make the result computable by hand, since
 * interpolation adds little more than rounding there. Noise then ties code 520 to the green plane
 * of demosaic_hifi, sample by sample.
 */
#include "demosaic/hifi_bw_demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "demosaic/hifi_demosaic.h"
#include "tests/demosaic/dispatched_output.h"
#include "tests/demosaic/rggb_filters.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"

namespace {

using test_support::CfaLayout;

struct HifiBwRecord : test_support::DemosaicRecord {
  HifiBwRecord(std::vector<uint16_t> plane, int width, int height,
               std::array<int, 4> trims = {2, 2, 2, 2})
      : DemosaicRecord(std::move(plane), width, height, trims) {
    info.filters = kRggb;
    info.levels.final_maximum = 4095;
  }
};

// A field of one colour behind an RGGB filter.
std::vector<uint16_t> colour_field(int width, int height, std::array<uint16_t, 3> rgb) {
  test_support::RgbImage image{width, height, 4095, {}};
  for (int i = 0; i < width * height; ++i)
    image.samples.insert(image.samples.end(), rgb.begin(), rgb.end());
  return test_support::mosaic(image, CfaLayout::rggb);
}

// Where the mix of a neutral field of level v is v too, the formula of the next test gives v x
// (0.5 x 2v) / v = v. Level 0 makes the mean zero and must still come out as 0, within the one
// unit left for rounding.
TEST(HifiBwDemosaic, EveryFilterKeepsANeutralFieldsLevel) {
  for (int code = 510; code <= 522; ++code) {
    for (uint16_t level : {0, 1000, 4095}) {
      for (uint16_t v :
           demosaiced(HifiBwRecord(colour_field(48, 40, {level, level, level}), 48, 40), code)) {
        ASSERT_LE(std::abs(int(v) - int(level)), 1) << code << " level " << level;
      }
    }
  }
}

TEST(HifiBwDemosaic, FiltersWeighTheSmoothedChannels) {
  struct FilterCase {
    int code;
    std::array<uint16_t, 3> field;
    double grey;  // green x (0.1 (R + m) + 0.35 (G + m) + 0.05 (B + m)) / mean, m the mix
  };
  // For 510 the sum is 0.1 x 4000 + 0.35 x 3000 + 0.05 x 2500 = 1575; over the mean 3500 / 3 and
  // times green 1000 it gives 1350. With the negative mix m is 0, so 300 + 350 + 75 = 725 over
  // 1833.3 gives 395.5.
  const FilterCase cases[] = {
      {510, {2000, 1000, 500}, 1350.0},  // m = R: 1575 / 1166.7
      {512, {2000, 1000, 500}, 707.1},   // m = B: 825 / 1166.7
      {513, {2000, 1000, 500}, 1200.0},  // m = 1650
      {515, {2000, 1000, 500}, 1166.7},  // the mean against green alone
      {516, {2000, 1000, 500}, 923.6},   // m = 1005, no menu item
      {521, {2000, 1000, 500}, 878.6},   // m = 900
      {521, {3000, 1000, 1500}, 395.5},  // a negative mix counts as nothing
      {522, {2000, 1000, 500}, 1435.7},  // m = 2200
      {600, {2000, 1000, 500}, 921.4},   // any other code mixes green alone
  };
  for (const FilterCase& c : cases) {
    HifiBwRecord record(colour_field(48, 40, c.field), 48, 40);
    std::vector<uint16_t> out(record.out.size());
    // The code goes straight to the driver, so 600 can be tried too. The 96 is the row stride in
    // bytes, 48 samples of 2 bytes.
    ASSERT_EQ(demosaic_hifi_bw(record.cfa.data(), 48, 40, 96, out.data(), 2, 2, 2, 2, kRggb, 4095,
                               4, c.code),
              0);
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_TRUE(out[i] == out[i + 1] && out[i + 1] == out[i + 2]) << c.code;
      ASSERT_NEAR(out[i], c.grey, 2.0) << c.code << " pixel " << i / 3;
    }
  }
}

// Both calls must get the same plane, trims and clip level for the samples to match exactly. The
// unequal trims would reveal a shifted output.
TEST(HifiBwDemosaic, SensorGreenIsTheHifiGreenPlane) {
  std::mt19937 random(3);
  std::vector<uint16_t> plane(64 * 50);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  const HifiBwRecord record(plane, 64, 50, {2, 3, 3, 2});
  std::vector<uint16_t> colour(record.out.size());
  ASSERT_EQ(demosaic_hifi(plane.data(), 64, 50, 128, colour.data(), 2, 3, 3, 2, kRggb, 4095, 4), 0);
  const std::vector<uint16_t> grey = demosaiced(record, 520);
  for (size_t i = 0; i < grey.size(); i += 3) {
    ASSERT_EQ(grey[i], colour[i + 1]) << i / 3;
    ASSERT_EQ(grey[i + 1], colour[i + 1]) << i / 3;
    ASSERT_EQ(grey[i + 2], colour[i + 1]) << i / 3;
  }
}

}  // namespace
