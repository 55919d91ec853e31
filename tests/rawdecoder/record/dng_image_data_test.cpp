#include "rawdecoder/record/dng_image_data.h"

#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/record/record_heap.h"

namespace {

TEST(DngImageData, ShortMatrixIsZeroPaddedToNineValues) {
  DngImageDataPtr dng = create_dng_image_data();
  ASSERT_NE(dng, nullptr);
  const std::vector<_TIFFSRational> four = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  ASSERT_TRUE(store_dng_matrix(dng->color_matrix1, four));
  for (uint64_t i = 0; i < kDngMatrixValueCount; ++i) {
    const _TIFFSRational expected = i < four.size() ? four[i] : _TIFFSRational{0, 0};
    EXPECT_EQ(dng->color_matrix1[i].numerator, expected.numerator) << i;
    EXPECT_EQ(dng->color_matrix1[i].denominator, expected.denominator) << i;
  }
}

TEST(DngImageData, LongerMatrixKeepsEveryValueAndReplacingReleasesTheEarlier) {
  DngImageDataPtr dng = create_dng_image_data();
  ASSERT_NE(dng, nullptr);
  std::vector<_TIFFSRational> twelve(12);
  for (int i = 0; i < 12; ++i) twelve[i] = {i, 1};
  ASSERT_TRUE(store_dng_matrix(dng->color_matrix2, twelve));
  ASSERT_TRUE(store_dng_matrix(dng->color_matrix2, twelve));
  EXPECT_EQ(dng->color_matrix2[11].numerator, 11);
}

TEST(DngImageData, BalancesArePaddedToThreeValues) {
  DngImageDataPtr dng = create_dng_image_data();
  ASSERT_NE(dng, nullptr);
  const std::vector<_TIFFRational> one = {{9, 10}};
  ASSERT_TRUE(store_dng_balance(dng->analog_balance, one));
  EXPECT_EQ(dng->analog_balance[0].numerator, 9u);
  EXPECT_EQ(dng->analog_balance[2].denominator, 0u);
  const std::vector<uint16_t> neutral = {512, 1024};
  ASSERT_TRUE(store_dng_balance(dng->as_shot_neutral_short, neutral));
  EXPECT_EQ(dng->as_shot_neutral_short[1], 1024);
  EXPECT_EQ(dng->as_shot_neutral_short[2], 0);
}

TEST(DngImageData, ReleaseFreesEveryBlockThenTheRecord) {
  _DNG_ImageData* dng = create_dng_image_data().release();
  ASSERT_NE(dng, nullptr);
  dng->unique_camera_model = heap_text("Camera").release();
  dng->spare_text = heap_text("x").release();
  dng->linearization_table = heap_array_zeroed<uint16_t>(4).release();
  dng->black_level_short = heap_array_zeroed<uint16_t>(1).release();
  dng->black_level_long = heap_array_zeroed<uint32_t>(1).release();
  dng->black_level_rational = heap_array_zeroed<_TIFFRational>(1).release();
  dng->black_level_delta_h = heap_array_zeroed<_TIFFSRational>(2).release();
  dng->black_level_delta_v = heap_array_zeroed<_TIFFSRational>(2).release();
  for (_TIFFSRational** matrix : {&dng->color_matrix1, &dng->color_matrix2,
                                  &dng->camera_calibration1, &dng->camera_calibration2}) {
    ASSERT_TRUE(store_dng_matrix(*matrix, {}));
  }
  ASSERT_TRUE(store_dng_balance(dng->analog_balance, std::span<const _TIFFRational>{}));
  ASSERT_TRUE(store_dng_balance(dng->as_shot_neutral, std::span<const _TIFFRational>{}));
  ASSERT_TRUE(store_dng_balance(dng->as_shot_neutral_short, std::span<const uint16_t>{}));
  release_dng_image_data(dng);  // LeakSanitizer reports any block left behind
  EXPECT_EQ(dng, nullptr);
  release_dng_image_data(dng);
}

}  // namespace
