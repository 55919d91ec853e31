/*
 * Checks the camera matrix table by deriving, from a row's own numbers, what
 * apply_camera_matrix_table must leave in an image record. The fixture writes make, model and
 * colour count into its record and makes the call; one check then compares the result with that
 * derivation, the other with the defaults. Tests that loop over cameras reset the record before
 * each case, because a row that was taken switches raw_color off, and that would stop the next
 * lookup.
 */
#include "rawdecoder/identify/camera_matrix_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// Camera RGB from sRGB rows of a table row, each row scaled to sum 1, as the decoder must
// derive them; and their sums before the scaling.
struct CameraFromRgb {
  double rows[4][3] = {};
  double sums[4] = {};
};

CameraFromRgb camera_from_rgb(const CameraMatrixRow& row, int colors) {
  constexpr double kXyzFromRgb[3][3] = {{0.412453, 0.357580, 0.180423},
                                        {0.212671, 0.715160, 0.072169},
                                        {0.019334, 0.119193, 0.950227}};
  CameraFromRgb m;
  for (int i = 0; i < colors; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Row i uses entries 3i to 3i+2, so a fourth colour sits in entries 9 to 11. Entries count
      // ten-thousandths: 5000 means 0.5.
      for (int k = 0; k < 3; ++k)
        m.rows[i][j] += row.matrix[3 * i + k] / 10000.0 * kXyzFromRgb[k][j];
      m.sums[i] += m.rows[i][j];
    }
    // After the division sRGB white, (1, 1, 1), gives 1 in each camera channel. The sum is kept
    // because its reciprocal is the expected balancing factor.
    for (double& v : m.rows[i]) v /= m.sums[i];
  }
  return m;
}

// Compares whole names, unlike the prefix search under test, so an expectation names exactly one
// row. A name that is not in the table throws, which fails the test.
const CameraMatrixRow& row_named(const std::string& name) {
  for (const CameraMatrixRow& row : camera_matrix_table())
    if (name == row.name) return row;
  throw std::invalid_argument(name);
}

class CameraMatrixTable : public ::testing::Test {
 protected:
  void identify_as(const char* make, const char* model, int colors) {
    copy_text(info_.metadata.make, make);
    copy_text(info_.metadata.model, model);
    info_.colors = colors;
    // A marker: if the level is no longer 7 after the call, a row has replaced it.
    info_.levels.black = 7;
    apply_camera_matrix_table(&info_);
  }

  // The record took the row: rgb_cam inverts the row's balanced camera-from-RGB matrix and
  // pre_mul holds the balancing factors.
  void expect_took(const std::string& name) {
    SCOPED_TRACE(name);
    const CameraFromRgb m = camera_from_rgb(row_named(name), info_.colors);
    EXPECT_EQ(info_.colour.raw_color, 0);
    for (int c = 0; c < info_.colors; ++c) EXPECT_FLOAT_EQ(info_.colour.pre_mul[c], 1 / m.sums[c]);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double product = 0;
        // rgb_cam is 3 by colors and the rows are colors by 3. With four colours more than one
        // left inverse exists, so the product is held against the identity instead of the entries
        // against fixed numbers.
        for (int k = 0; k < info_.colors; ++k) product += info_.colour.rgb_cam[i][k] * m.rows[k][j];
        EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-5) << i << " " << j;
      }
    }
  }

  void expect_untouched() {
    EXPECT_EQ(info_.colour.raw_color, 1);
    EXPECT_EQ(info_.levels.black, 7);
    // Compared byte by byte below, so the defaults must be exactly these floats, with the unused
    // fourth factor at 0.
    const float pre_mul[4] = {1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(info_.colour.pre_mul, pre_mul, sizeof pre_mul), 0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(info_.colour.rgb_cam[i][j], i == j ? 1.0f : 0.0f);
  }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

TEST_F(CameraMatrixTable, HoldsTheRowsInTheirSearchOrder) {
  const auto table = camera_matrix_table();
  ASSERT_EQ(table.size(), 144u);
  EXPECT_STREQ(table.front().name, "Canon EOS D2000");
  EXPECT_STREQ(table.back().name, "SONY DSLR-A100");
  int with_black = 0, four_colour = 0;
  for (const CameraMatrixRow& row : table) {
    // Each comparison adds 0 or 1. One nonzero entry among the last three is enough to count a row
    // as four-colour.
    with_black += row.black != 0;
    four_colour += row.matrix[9] != 0 || row.matrix[10] != 0 || row.matrix[11] != 0;
  }
  EXPECT_EQ(with_black, 12);
  EXPECT_EQ(four_colour, 12);
}

TEST_F(CameraMatrixTable, FourColourCameraTakesItsRowByWholeNamePrefix) {
  const struct {
    const char* make;
    const char* model;
    const char* row;
  } cases[] = {
      {"Canon", "PowerShot A5 Zoom", "Canon PowerShot A5"},  // not the A50
      {"Canon", "PowerShot A50", "Canon PowerShot A50"},
      {"Canon", "PowerShot Pro90 IS", "Canon PowerShot Pro90"},
      {"NIKON", "E5700", "NIKON E5700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    set_identification_defaults(&info_);
    identify_as(c.make, c.model, 4);
    expect_took(c.row);
    EXPECT_EQ(info_.levels.black, 7);
  }
}

TEST_F(CameraMatrixTable, RowBlackLevelReplacesTheRecords) {
  identify_as("SONY", "DSC-F828", 4);
  expect_took("SONY DSC-F828");
  EXPECT_EQ(info_.levels.black, 491);
  set_identification_defaults(&info_);
  identify_as("Canon", "PowerShot Pro70", 4);
  EXPECT_EQ(info_.levels.black, 34);
}

TEST_F(CameraMatrixTable, RecordIsLeftAloneWhenNoRowCanServeIt) {
  const struct {
    const char* make;
    const char* model;
    int colors;
  } cases[] = {
      {"Canon", "PowerShot 600", 4},  // no row
      {"Canon", "EOS 5D", 3},         // three-colour cameras never consult the table
      {"Canon", "EOS 5D", 4},         // a three-colour row has no fourth colour
      {"NIKON", "E5700", 1},          // one colour has no inverse
      {"NIKON", "E5700", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.colors));
    set_identification_defaults(&info_);
    identify_as(c.make, c.model, c.colors);
    expect_untouched();
  }
}

TEST_F(CameraMatrixTable, RawColourOffSkipsTheTable) {
  info_.colour.raw_color = 0;
  identify_as("SONY", "DSC-F828", 4);
  EXPECT_EQ(info_.levels.black, 7);
  EXPECT_EQ(info_.colour.pre_mul[0], 1.0f);
}

}  // namespace
