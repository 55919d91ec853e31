/*
 * Tests the row interleaving that brings the upper and lower halves of an image, two exposures,
 * together in place as alternating rows. Each row carries its own number, so the order after the
 * call shows where a row came from, and zeros show which rows were cleared. Refused or unneeded
 * calls must leave the image as it was.
 */
#include "demosaic/exr_interleave.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One-pixel rows holding their row number plus one (0 is left for the cleared rows).
std::vector<uint16_t> numbered_rows(int rows) {
  std::vector<uint16_t> image;
  for (int r = 0; r < rows; ++r) image.insert(image.end(), 3, static_cast<uint16_t>(r + 1));
  return image;
}

std::vector<uint16_t> first_samples(const std::vector<uint16_t>& image) {
  std::vector<uint16_t> firsts;
  for (size_t i = 0; i < image.size(); i += 3) firsts.push_back(image[i]);
  return firsts;
}

struct ExrCase {
  const char* what;
  int rows;
  int top_trim;
  int bottom_trim;
  ExrRowOrder order;
  std::vector<uint16_t> rows_after;  // row numbers plus one, 0 for cleared rows
};

// The lower half starts at rows / 2 + top_trim. With 10 rows and trims of 1 that is row 6, holding
// 7, so the output begins 1, 7; four pairs fill eight rows and the last two are cleared. With 7
// rows and no trims it is row 3, and the odd last row is dropped.
TEST(ExrInterleave, PairsTheTwoExposuresRowByRow) {
  const ExrCase cases[] = {
      {"upper first", 10, 1, 1, ExrRowOrder::kFirstExposureEven, {1, 7, 2, 8, 3, 9, 4, 10, 0, 0}},
      {"lower first", 10, 1, 1, ExrRowOrder::kSecondExposureEven, {7, 1, 8, 2, 9, 3, 10, 4, 0, 0}},
      {"no trims, odd rows", 7, 0, 0, ExrRowOrder::kFirstExposureEven, {1, 4, 2, 5, 3, 6, 0}},
      {"bottom trim past the middle", 6, 0, 4, ExrRowOrder::kFirstExposureEven, {0, 0, 0, 0, 0, 0}},
      // The lower half would run past the image: pairs stop at its last row.
      {"top trim larger",
       10,
       3,
       0,
       ExrRowOrder::kFirstExposureEven,
       {1, 9, 2, 10, 0, 0, 0, 0, 0, 0}},
      {"top trim beyond the half", 6, 5, 0, ExrRowOrder::kSecondExposureEven, {0, 0, 0, 0, 0, 0}},
  };
  for (const ExrCase& c : cases) {
    std::vector<uint16_t> image = numbered_rows(c.rows);
    ASSERT_EQ(interleave_exr_exposures(image.data(), c.rows, 3, c.top_trim, c.bottom_trim, c.order),
              kStatusSuccess)
        << c.what;
    EXPECT_EQ(first_samples(image), c.rows_after) << c.what;
  }
}

TEST(ExrInterleave, LeavesOtherImagesAloneAndRefusesNegativeSizes) {
  std::vector<uint16_t> image = numbered_rows(6);
  const std::vector<uint16_t> before = image;
  EXPECT_EQ(interleave_exr_exposures(image.data(), 6, 3, 0, 0, ExrRowOrder::kNone), 0);
  EXPECT_EQ(interleave_exr_exposures(image.data(), -6, 3, 0, 0, ExrRowOrder::kFirstExposureEven),
            kStatusUnusableInput);
  EXPECT_EQ(interleave_exr_exposures(image.data(), 6, 3, 0, -1, ExrRowOrder::kFirstExposureEven),
            kStatusUnusableInput);
  // One check covers the three calls, since none of them may write.
  EXPECT_EQ(image, before);
}

// Never called here: only its address is passed.
void some_loader(_QVImageInfo*) {}

TEST(ExrInterleave, OnlyTheStackingLoadersAskForIt) {
  EXPECT_EQ(exr_row_order(nullptr), ExrRowOrder::kNone);
  EXPECT_EQ(exr_row_order(some_loader), ExrRowOrder::kNone);
}

}  // namespace
