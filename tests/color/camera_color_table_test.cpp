/*
 * Covers the path from a text table of camera matrices to the mean camera model and its scaled
 * gamuts. The reader turns tab-separated rows into entries or refuses the whole table with a
 * message naming the line. The model part inverts each usable XYZ-to-camera matrix, removes the
 * channel gains and averages the results. The gamut scaling then moves the primaries towards or
 * away from white. Matrices are nine values, row by row.
 */
#include "color/camera_color_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "color/raw_camera_model.h"
#include "tests/support/scratch_dir.h"

namespace {

// XYZ (D65) to linear sRGB in ten-thousandths: a camera that sees like linear sRGB.
constexpr const char* kSrgbCamera = "32406 -15372 -4986 -9689 18758 415 557 -2040 10570";

class CameraColorTable : public ::testing::Test {
 protected:
  // Writes the text to a file and reads it back. The error is cleared first, so a message seen
  // afterwards belongs to this read.
  std::optional<std::vector<CameraColorEntry>> read(const std::string& text) {
    const auto path = scratch_ / "table.tsv";
    std::ofstream(path) << text;
    error_.clear();
    return readCameraColorTable(path, &error_);
  }

  test_support::ScratchDir scratch_;
  std::string error_;
};

constexpr const char* kHead =
    "# camera colour\n# more comment\nmaker\tmodel_prefix\tblack\tmaximum\txyz\n";

TEST_F(CameraColorTable, ReadsThreeAndFourColourRows) {
  // The first row ends in CRLF, the second has an empty model and twelve values, and a blank line
  // closes the file; none of these is an error.
  const auto table = read(std::string(kHead) + "Canon\tEOS 5D\t0\t3692\t" + kSrgbCamera +
                          "\r\nCINE\t\t-128\t0\t1 2 3 4 5 6 7 8 9 10 11 12\n\n");
  ASSERT_TRUE(table) << error_;
  ASSERT_EQ(table->size(), 2u);
  const CameraColorEntry& first = (*table)[0];
  EXPECT_EQ(first.name(), "Canon EOS 5D");
  EXPECT_EQ(first.black, 0);
  EXPECT_EQ(first.white, 3692);
  EXPECT_EQ(first.colors, 3);
  // Table values are ten-thousandths: 32406 becomes 3.2406.
  EXPECT_DOUBLE_EQ(first.xyzToCamera[0], 3.2406);
  EXPECT_DOUBLE_EQ(first.xyzToCamera[8], 1.057);
  // A three-colour camera leaves the fourth row of the matrix at zero.
  EXPECT_EQ(first.xyzToCamera[9], 0.0);
  const CameraColorEntry& second = (*table)[1];
  // With no model the name is the maker alone, without a trailing space.
  EXPECT_EQ(second.name(), "CINE");
  EXPECT_EQ(second.black, -128);
  EXPECT_EQ(second.colors, 4);
  EXPECT_DOUBLE_EQ(second.xyzToCamera[11], 0.0012);
}

TEST_F(CameraColorTable, MalformedRowsAreRefusedWithTheirLine) {
  const char* bad[] = {
      "Canon\tEOS\t0\t0\n",                        // a column short
      "Canon\tEOS\t0\t0\t1 2 3 4 5 6 7 8\n",       // eight values
      "Canon\tEOS\t0\t0\t1 2 3 4 5 6 7 8 9 10\n",  // ten
      "Canon\tEOS\t0\t0\t1 2 3 4 5 6 7 8 9 10 11 12 13\n",
      "Canon\tEOS\tx\t0\t1 2 3 4 5 6 7 8 9\n",    // a level that is no number
      "Canon\tEOS\t0\t0\t1 2 3 4 5.5 6 7 8 9\n",  // a fraction
      "\tEOS\t0\t0\t1 2 3 4 5 6 7 8 9\n",         // no maker
  };
  for (const char* row : bad) {
    EXPECT_FALSE(read(std::string(kHead) + row)) << row;
    EXPECT_NE(error_.find(":4:"), std::string::npos) << error_;
  }
  EXPECT_FALSE(read(kHead));  // no camera
  EXPECT_FALSE(readCameraColorTable(scratch_ / "missing.tsv", &error_));
  EXPECT_NE(error_.find("missing.tsv"), std::string::npos);
}

CameraColorEntry camera(const ColorMatrix3& xyzToCamera, int colors = 3) {
  CameraColorEntry entry;
  entry.colors = colors;
  for (size_t i = 0; i < 9; ++i) entry.xyzToCamera[i] = xyzToCamera[i];
  return entry;
}

void expect_near(const ColorMatrix3& actual, const ColorMatrix3& expected, double tolerance) {
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

constexpr ColorMatrix3 kIdentityColorMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(RawCameraModel, ACameraThatSeesLikeSrgbGivesTheIdentityWhateverItsChannelGains) {
  const ColorMatrix3 xyzToSrgb = *invert(srgbToXyz());
  // Gains per channel are what white balance removes.
  const ColorMatrix3 gains = {2, 0, 0, 0, 1, 0, 0, 0, 0.5};
  // Multiplying by a diagonal matrix on the left scales whole camera channels. Both cameras must
  // therefore reduce to the same matrix once the gains are taken out.
  const auto mean = meanCameraToSrgb({camera(xyzToSrgb), camera(multiply(gains, xyzToSrgb))});
  ASSERT_TRUE(mean);
  expect_near(*mean, kIdentityColorMatrix, 1e-9);
}

TEST(RawCameraModel, MeanLeavesOutCamerasItCannotUse) {
  const ColorMatrix3 xyzToSrgb = *invert(srgbToXyz());
  // The first two rows are equal, so there is no inverse.
  const ColorMatrix3 singular = {1, 0, 0, 1, 0, 0, 0, 0, 1};
  // The first row sums to 0, so this camera's first channel gives nothing for white and no gain
  // can bring it to 1.
  const ColorMatrix3 zeroRowSum = {1, -1, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_FALSE(meanCameraToSrgb({camera(singular)}));
  // Only the first camera may count. The last has a matrix that would shift the mean, and is left
  // out for its four colours.
  const auto mean = meanCameraToSrgb({camera(xyzToSrgb), camera(singular),
                                         camera(multiply(zeroRowSum, xyzToSrgb)),
                                         camera(kIdentityColorMatrix, 4)});
  ASSERT_TRUE(mean);
  expect_near(*mean, kIdentityColorMatrix, 1e-9);
  // Two cameras average element by element.
  const ColorMatrix3 mixed = {0.9, 0.1, 0, 0, 1, 0, 0, 0.2, 0.8};
  // The second camera is built backwards so that its camera-to-sRGB matrix is the mixed one. The
  // rows of that matrix sum to 1, so removing gains leaves it alone, and the mean with the
  // identity is (1 + 0.9) / 2 = 0.95 in the first place.
  const auto two =
      meanCameraToSrgb({camera(xyzToSrgb), camera(multiply(*invert(mixed), xyzToSrgb))});
  ASSERT_TRUE(two);
  expect_near(*two, {0.95, 0.05, 0, 0, 1, 0, 0, 0.1, 0.9}, 1e-9);
}

TEST(RawCameraModel, ScaledGamutKeepsWhiteAndLuminance) {
  const ColorMatrix3 m = srgbToXyz();
  expect_near(scaleGamut(m, 1.0), m, 1e-12);
  const ColorMatrix3 wide = scaleGamut(m, 1.2), grey = scaleGamut(m, 0.0);
  for (size_t r = 0; r < 3; ++r) {
    // A row's sum is that component of white, which must not move however far the primaries do.
    EXPECT_NEAR(wide[3 * r] + wide[3 * r + 1] + wide[3 * r + 2],
                m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1e-12);
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(wide[3 + c], m[3 + c], 1e-12);  // luminance row
  }
  // Factor 0 makes every colour grey: each column is white times its luminance.
  for (size_t c = 0; c < 3; ++c)
    for (size_t r = 0; r < 3; ++r)
      EXPECT_NEAR(grey[3 * r + c], (m[3 * r] + m[3 * r + 1] + m[3 * r + 2]) * m[3 + c], 1e-12);
}

}  // namespace
