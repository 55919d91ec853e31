/*
 * Runs demosaic codes 550, 551 and 552 on small generated planes from a sensor without colour
 * filters and expects grey RGB back. Code 550 must copy samples unchanged, while 551 and 552 must
 * level the four positions of the 2x2 pattern and quieten noise without losing an edge. Most tests
 * wrap a plane in a MonoSensorRecord, pass its info to demosaic_dispatch and read the packed
 * result from out. One calls mono_phase_gains directly, with hand-set means, to pin down the
 * reference position.
 */
#include "demosaic/mono_sensor_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "demosaic/mono_phases.h"
#include "tests/demosaic/rggb_filters.h"
#include "tests/support/demosaic_record.h"

namespace {

constexpr std::array<int, 3> kMonoSensorCodes = {550, 551, 552};
constexpr std::array<int, 2> kEqualisingCodes = {551, 552};
constexpr uint32_t kGrbg = 0x61616161;  // bit 0 set

// The default black of 64 matters to the tests below: random planes start at it, and black frames
// are expected to come out at it.
struct MonoSensorRecord : test_support::DemosaicRecord {
  MonoSensorRecord(std::vector<uint16_t> plane, int width, int height, std::array<int, 4> trims,
                   int black = 64)
      : DemosaicRecord(std::move(plane), width, height, trims) {
    info.filters = kRggb;
    info.levels.final_maximum = 4095;
    info.levels.final_black = black;
  }
};

// Samples run from 64 to 4063, so none lies below the default black or above the white level of
// 4095.
std::vector<uint16_t> random_plane_above_black(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (uint16_t& v : plane) v = static_cast<uint16_t>(64 + random() % 4000);
  return plane;
}

// The plane with each 2x2 position scaled by its own gain: a filterless sensor whose sites
// read through slightly different amplifiers.
std::vector<uint16_t> patterned_flat(int width, int height, double level,
                                     const std::array<double, 4>& gains) {
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Positions count from the plane's origin, row by row. A level of 2064 with gains 0.8, 1.0,
      // 1.03 and 1.01 gives 1651 and 2064 on even rows, 2126 and 2085 on odd ones.
      plane[size_t(y * width + x)] =
          static_cast<uint16_t>(std::lround(level * gains[size_t((y & 1) * 2 + (x & 1))]));
    }
  }
  return plane;
}

// A failed ASSERT here leaves this helper only, so the calling test carries on.
void expect_grey(const std::vector<uint16_t>& out, int code) {
  for (size_t i = 0; i < out.size(); i += 3) {
    ASSERT_TRUE(out[i] == out[i + 1] && out[i + 1] == out[i + 2]) << code << " pixel " << i / 3;
  }
}

TEST(MonoSensorDemosaic, NoneCopiesTheSamplesInsideTheTrimsAsTheyStand) {
  // Trims are left, right, top, bottom: {1, 3, 2, 0} leaves 7 x 7 of the 11 x 9 plane.
  for (const std::array<int, 4> trims : {std::array<int, 4>{0, 0, 0, 0}, {1, 3, 2, 0}}) {
    MonoSensorRecord record(random_plane_above_black(11, 9, 3), 11, 9, trims);
    ASSERT_EQ(demosaic_dispatch(&record.info, 550), 0);
    EXPECT_EQ(record.info.demosaicType, 550);
    std::vector<uint16_t> expected;
    for (int y = trims[2]; y < 9 - trims[3]; ++y) {
      for (int x = trims[0]; x < 11 - trims[1]; ++x) {
        expected.insert(expected.end(), 3, record.cfa[size_t(y * 11 + x)]);
      }
    }
    EXPECT_EQ(record.out, expected);
  }
}

TEST(MonoSensorDemosaic, PatternGainsAreEqualisedAwayAndFlatFieldsStayFlat) {
  // Every position is brought to the reference position's level: with this pattern and the
  // first row's pair differing most, the second row's first position (2064 x 1.03).
  const std::array<double, 4> gains = {0.8, 1.0, 1.03, 1.01};
  for (int code : kEqualisingCodes) {
    // Odd sizes and trims of 0: the last row and column have no partner position.
    MonoSensorRecord record(patterned_flat(67, 53, 2064, gains), 67, 53, {0, 0, 0, 0});
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
    EXPECT_EQ(record.info.demosaicType, code);
    expect_grey(record.out, code);
    for (uint16_t v : record.out) ASSERT_NEAR(v, 2126, 2) << code;
  }
}

TEST(MonoSensorDemosaic, ReferencePositionFollowsThePatternAndTheLargerDifference) {
  struct Case {
    uint32_t filters;
    MonoPhaseMeans means;
    float reference;
  };
  // The first set differs by 0.1 in row 0 and 0.02 in row 1, the second by 0.01 and 0.1. The
  // reference comes from the row that differs less: its second position in row 1 and first in row
  // 0 for kGrbg, the opposite ones for kRggb.
  const MonoPhaseMeans first_row_differs{{{0.5f, 0.4f}, {0.6f, 0.62f}}};
  const MonoPhaseMeans second_row_differs{{{0.5f, 0.49f}, {0.6f, 0.7f}}};
  const Case cases[] = {
      {kGrbg, first_row_differs, 0.62f},
      {kGrbg, second_row_differs, 0.5f},
      {kRggb, first_row_differs, 0.6f},
      {kRggb, second_row_differs, 0.49f},
  };
  for (const Case& c : cases) {
    const MonoPhaseMeans gains = mono_phase_gains(c.means, c.filters);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        // A gain is the reference over the position's own mean, so the product is the same at all
        // four positions: for kRggb with the first set, 0.6 / 0.5 = 1.2 at position 00.
        EXPECT_FLOAT_EQ(gains.at[y][x] * c.means.at[y][x], c.reference)
            << std::hex << c.filters << " position " << y << x;
      }
    }
  }
}

TEST(MonoSensorDemosaic, BlackFramesStayBlackWithoutDividingByZero) {
  for (int code : kEqualisingCodes) {
    // Below black everywhere: every phase mean is negative or zero.
    for (uint16_t level : {0, 64}) {
      MonoSensorRecord record(std::vector<uint16_t>(40 * 36, level), 40, 36, {2, 2, 2, 2});
      ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
      // Even samples of 0 come out at the black level, 64.
      for (uint16_t v : record.out) ASSERT_EQ(v, 64) << code << " level " << level;
    }
  }
}

TEST(MonoSensorDemosaic, TinyAndTrimmedPlanesDevelop) {
  struct Case {
    int width, height;
    std::array<int, 4> trims;
  };
  // Areas too small for a phase mean, odd sides, trims past a multiple of four.
  const Case cases[] = {{5, 5, {0, 0, 0, 0}},
                        {6, 7, {0, 0, 0, 0}},
                        {5, 9, {0, 0, 0, 0}},
                        {13, 11, {5, 1, 7, 0}},
                        {9, 9, {3, 3, 3, 3}}};
  for (int code : kMonoSensorCodes) {
    for (const Case& c : cases) {
      MonoSensorRecord record(random_plane_above_black(c.width, c.height, 5), c.width, c.height,
                              c.trims);
      ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
      // Grey alone proves little, since a buffer filled with one value would pass too.
      EXPECT_FALSE(record.untouched()) << code;
      expect_grey(record.out, code);
    }
  }
}

TEST(MonoSensorDemosaic, EqualisingMethodsKeepAnEdgeAndSmoothNoise) {
  // A step from 1000 to 3000 with noise: the result keeps the step and is quieter than the
  // samples in the flat parts.
  const int width = 64;
  const int height = 48;
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 40.0);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      plane[size_t(y * width + x)] =
          static_cast<uint16_t>(std::lround((x < width / 2 ? 1000 : 3000) + noise(random)));
    }
  }
  for (int code : kEqualisingCodes) {
    MonoSensorRecord record(plane, width, height, {0, 0, 0, 0});
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0);
    double in_error = 0, out_error = 0;
    for (int y = 4; y < height - 4; ++y) {
      // The window stops four pixels short of the step and the borders, so the sums compare noise
      // alone.
      for (int x = 4; x < width / 2 - 4; ++x) {
        in_error += std::abs(plane[size_t(y * width + x)] - 1000.0);
        out_error += std::abs(record.out[size_t(y * width + x) * 3] - 1000.0);
      }
      // The step lies between columns 31 and 32. Columns 34 and 29 must already be within 300 of
      // their own side's level, which limits how far smoothing may spread the edge.
      EXPECT_GT(record.out[size_t(y * width + width / 2 + 2) * 3], 2700) << code;
      EXPECT_LT(record.out[size_t(y * width + width / 2 - 3) * 3], 1300) << code;
    }
    EXPECT_LT(out_error, in_error * 0.9) << code;
  }
}

}  // namespace
