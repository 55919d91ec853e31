/*
 * Checks three calculations on DNG tags: shifting a packed CFA pattern to an odd active-area
 * origin, turning the as-shot white into channel multipliers, and reducing BlackLevel with its
 * deltas to one integer. The level tests share a fixture that owns one _DNG_ImageData. They fill
 * it step by step and call the function again after each change, so later expectations build on
 * tags stored earlier in the same test.
 */
#include "rawdecoder/identify/dng_raw_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DngActiveAreaParity, OddTopAndLeftMoveTheBayerPattern) {
  struct Case {
    uint32_t filters;
    uint32_t top;
    uint32_t left;
    uint32_t expected;
  };
  // An odd top swaps the two nibbles of each byte (0x94 to 0x49), an odd left swaps the two-bit
  // colours within each nibble (0x49 to 0x16), and even offsets change nothing. The last three
  // patterns come back as they were; the same swaps would have turned 0x81 into 0x42.
  const Case cases[] = {
      {0x94949494, 1, 1, 0x16161616},  // top: GBRG, then left: BGGR
      {0x94949494, 3, 0, 0x49494949},         {0x94949494, 0, 5, 0x61616161},
      {0x94949494, 2, 4, 0x94949494},         {0x16161616, 1, 0, 0x61616161},
      {0x16161616, 0, 1, 0x49494949},         {0x49494949, 1, 1, 0x61616161},
      {0x61616161, 1, 1, 0x49494949},         {0x81818181, 1, 1, 0x81818181},
      {kFiltersXTrans, 1, 1, kFiltersXTrans}, {kFiltersNone, 1, 1, kFiltersNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dng_filters_for_active_area(c.filters, c.top, c.left), c.expected)
        << std::hex << c.filters << " " << c.top << " " << c.left;
  }
}

class DngLevels : public ::testing::Test {
 protected:
  DngLevels() : owner_(create_dng_image_data()), data_(*owner_) {}
  template <class T>
  static void store(T*& slot, std::vector<T> values) {
    // Sets the values alone. The matching count fields are separate, and the tests assign them by
    // hand.
    replace_padded_copy(slot, std::span<const T>(values));
  }

  // Declared before data_, because members are initialised in declaration order and data_ binds to
  // *owner_.
  DngImageDataPtr owner_;
  _DNG_ImageData& data_;
};

TEST_F(DngLevels, AsShotNeutralGivesTheMultipliers) {
  store_dng_balance(data_.as_shot_neutral, std::vector<_TIFFRational>{{1, 2}, {1, 1}, {4, 5}});
  std::array<float, 3> expected{2.0f, 1.0f, 1.25f};
  EXPECT_EQ(dng_as_shot_multipliers(data_), expected);
  // The SHORT form wins over the RATIONAL one; a channel of 0 gets 0.
  store_dng_balance(data_.as_shot_neutral_short, std::vector<uint16_t>{1024, 0, 256});
  // Multipliers are relative to the largest neutral: 1024 / 1024 = 1 and 1024 / 256 = 4.
  expected = {1.0f, 0.0f, 4.0f};
  EXPECT_EQ(dng_as_shot_multipliers(data_), expected);
}

TEST_F(DngLevels, ZeroDenominatorsGiveNoMultiplier) {
  store_dng_balance(data_.as_shot_neutral, std::vector<_TIFFRational>{{1, 0}, {1, 1}, {0, 0}});
  const std::array<float, 3> expected{0.0f, 1.0f, 0.0f};
  EXPECT_EQ(dng_as_shot_multipliers(data_), expected);
}

TEST_F(DngLevels, WhiteXYThroughTheColourMatrix) {
  // With x = y = 1/3 the white is X = Y = Z = 1, so the diagonal matrix below gives responses 1,
  // 1/2 and 1/4, whose inverses are the multipliers.
  data_.as_shot_white_x = {1, 3};
  data_.as_shot_white_y = {1, 3};
  EXPECT_FALSE(dng_as_shot_multipliers(data_)) << "no matrix";
  store_dng_matrix(data_.color_matrix1,
                   std::vector<_TIFFSRational>{
                       {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 2}, {0, 1}, {0, 1}, {0, 1}, {1, 4}});
  std::array<float, 3> expected{1.0f, 2.0f, 4.0f};
  EXPECT_EQ(dng_as_shot_multipliers(data_), expected);
  // A negative response (a matrix far from the camera) gives no multiplier.
  data_.color_matrix1[8] = {-1, 1};
  expected = {1.0f, 2.0f, 0.0f};
  EXPECT_EQ(dng_as_shot_multipliers(data_), expected);
  data_.as_shot_white_y = {0, 3};
  EXPECT_FALSE(dng_as_shot_multipliers(data_)) << "y of 0";
}

TEST_F(DngLevels, BlackLevelIsTheSmallestValue) {
  EXPECT_EQ(dng_black_level(data_, 100), 100) << "no BlackLevel keeps the black";
  data_.black_level_count = 3;
  store(data_.black_level_short, std::vector<uint16_t>{600, 512, 530});
  EXPECT_EQ(dng_black_level(data_, 100), 512);
  // The count stays 3 while the values are gone, which yields 0 and not the black passed in.
  release_block(data_.black_level_short);
  EXPECT_EQ(dng_black_level(data_, 100), 0) << "a BlackLevel without values";
  data_.black_level_count = 2;
  store(data_.black_level_rational, std::vector<_TIFFRational>{{1025, 2}, {1027, 2}});
  EXPECT_EQ(dng_black_level(data_, 0), 513) << "rationals are rounded";
}

TEST_F(DngLevels, BlackLevelDeltasAverageAsTheyCome) {
  data_.black_level_count = 1;
  store(data_.black_level_long, std::vector<uint32_t>{512});
  data_.black_level_delta_h_count = 3;
  store(data_.black_level_delta_h, std::vector<_TIFFSRational>{{4, 1}, {8, 1}, {12, 1}});
  // Each delta is averaged with the running result, not summed: 4, then (4 + 8) / 2 = 6, then (6 +
  // 12) / 2 = 9. A plain mean would give 8.
  EXPECT_EQ(dng_black_level(data_, 0), 512 + 9);
  data_.black_level_delta_v_count = 1;
  store(data_.black_level_delta_v, std::vector<_TIFFSRational>{{-3, 2}});
  EXPECT_EQ(dng_black_level(data_, 0), 519) << "521 - 1.5, truncated";
  data_.black_level_delta_v[0] = {-100000, 1};
  EXPECT_EQ(dng_black_level(data_, 0), 0) << "never below 0";
  data_.black_level_delta_v[0] = {1, 0};
  EXPECT_EQ(dng_black_level(data_, 0), 521) << "a delta without denominator counts 0";
}

TEST_F(DngLevels, HugeBlackLevelsSaturate) {
  data_.black_level_count = 1;
  // Converted straight to a signed 32-bit integer, this value would turn negative.
  store(data_.black_level_long, std::vector<uint32_t>{0xFFFFFFF0});
  EXPECT_EQ(dng_black_level(data_, 0), INT32_MAX);
}

}  // namespace
