// The camera-metadata entries: which lens-shading grids the aperture and focal length choose,
// grid rescaling, presets from gains, matrices and neutrals, bad pixels, and entries whose
// data lies outside them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rawdecoder/identify/x3f_camf_entries.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"

namespace {

using x3f_fixtures::Bytes;
using x3f_fixtures::camf_matrix;
using x3f_fixtures::camf_properties;
using x3f_fixtures::floats;
using x3f_fixtures::words;

// Joins entries end to end with nothing between them, so a reader finds the next entry only
// through the length that each one carries.
Bytes block_of(const std::vector<Bytes>& entries) {
  Bytes block;
  for (const Bytes& e : entries) block.insert(block.end(), e.begin(), e.end());
  return block;
}

// A byte grid whose kept cells are all `value`.
Bytes byte_grid(const std::string& name, uint32_t rows, uint32_t columns, uint8_t value) {
  return camf_matrix(name, {rows, columns}, Bytes(size_t(rows) * columns, value));
}

// One shot and the grids it should choose. The endings are f-number and focal length as they
// appear in the entry names; an empty `secondary` means that a single grid counts in full.
struct Lens {
  double f_number;
  uint32_t focal_mm;
  std::string primary, secondary;
  float expected;  // red gain: 0.88 x (w1 x (grid 10 x 0.1) + w2 x (grid 40 x 0.1)) + 1 each
};

// The expected weights agree with counting third-stops between the two grids. f/1.6 is one of the
// three steps from 1.4 to 2.0, giving 2/3 and 1/3; f/5.6 is six of the nine steps from 2.8 to 8.0,
// giving 1/3 and 2/3.
class X3fGridChoice : public ::testing::TestWithParam<Lens> {};

TEST_P(X3fGridChoice, ReadsTheChosenGridsAndBlendsThem) {
  const Lens& l = GetParam();
  DefaultedRecord r;
  // The added 0.5 rounds to the nearest thousandth, since the cast alone would cut a product such
  // as 5599.999 down to 5599.
  r.info.metadata.f_number[0] = uint32_t(l.f_number * 1000 + 0.5);
  r.info.metadata.f_number[1] = 1000;
  r.info.metadata.max_focal_length[0] = l.focal_mm * 1000;
  r.info.metadata.max_focal_length[1] = 1000;
  std::vector<Bytes> entries;
  for (const std::string& ending : {l.primary, l.secondary}) {
    if (ending.empty()) continue;
    // The two grids hold different values, so swapped weights or a grid left out change the
    // result.
    const uint8_t value = ending == l.primary ? 10 : 40;
    entries.push_back(byte_grid("SpatialGainR_" + ending, 20, 30, value));
    entries.push_back(camf_properties("SpatialGainsProps_" + ending,
                                      {{"MinGainsR", "1.0"}, {"DeltaR", "0.1"}}));
  }
  // Its gain would be 0.88 x (200 x 0.1) + 1 = 18.6, far from every expected value, so even a
  // small share of it would fail the test.
  entries.push_back(byte_grid("SpatialGainR_9.9_50", 20, 30, 200));  // never chosen
  read_camf_entries(block_of(entries), &r.info);
  ASSERT_NE(r.info.sigma.foveon_spatial_gainsR, nullptr);
  // The 20 x 30 grid loses 5 rows and 9 columns as its border, the same amount that uses up the
  // whole 5 x 9 grid in the next test.
  EXPECT_EQ(r.info.sigma.foveon_spatial_gains_rowsR, 15u);
  EXPECT_EQ(r.info.sigma.foveon_spatial_gains_colsR, 21u);
  EXPECT_NEAR(r.info.sigma.foveon_spatial_gainsR[0], l.expected, 1e-5);
  // The input cells are all alike, so the first and last cells must agree; a border or index error
  // would tend to show at these ends.
  EXPECT_NEAR(r.info.sigma.foveon_spatial_gainsR[15 * 21 - 1], l.expected, 1e-5);
}

// 0.88 x 1 + 1 = 1.88 for the 10s, 0.88 x 4 + 1 = 4.52 for the 40s.
INSTANTIATE_TEST_SUITE_P(
    Lenses, X3fGridChoice,
    ::testing::Values(Lens{1.6, 50, "1.4_50", "2.0_50", float(1.88 * 2 / 3 + 4.52 / 3)},
                      Lens{5.6, 24, "8.0_30", "", 1.88f},
                      Lens{5.6, 120, "2.8_50", "8.0_50", float(1.88 / 3 + 4.52 * 2 / 3)},
                      Lens{2.0, 6000, "2.0_85", "", 1.88f}));

// The red grid is exactly as large as the border, which leaves nothing. The green one has a single
// row, fewer than the 5 to be removed, where an unsigned subtraction would wrap to a huge count.
TEST(X3fCamfEntries, GridsTooSmallForTheirBorderAreIgnored) {
  DefaultedRecord r;
  r.info.metadata.f_number[0] = 8;
  r.info.metadata.f_number[1] = 1;
  r.info.metadata.max_focal_length[0] = 24;
  r.info.metadata.max_focal_length[1] = 1;
  read_camf_entries(block_of({byte_grid("SpatialGainR_8.0_30", 5, 9, 10),
                              byte_grid("SpatialGainG_8.0_30", 1, 30, 10)}),
                    &r.info);
  EXPECT_EQ(r.info.sigma.foveon_spatial_gains_rowsR, 0u);
  EXPECT_EQ(r.info.sigma.foveon_spatial_gains_colsR, 0u);
  EXPECT_EQ(r.info.sigma.foveon_spatial_gainsG, nullptr);
}

// Gains are stored relative to green: shade {3, 2, 1} becomes red 1.5 and blue 0.5. A matrix gives
// a preset through its row sums, inverted, so 1, 2, 4 becomes red 2/1/2... that is 1/2 = 0.5 and
// blue 4/2 = 2. Neutrals are inverted, so 0.25 becomes 4.
TEST(X3fCamfEntries, PresetsFollowEntryOrderAndRefuseZeroGains) {
  DefaultedRecord r;
  read_camf_entries(
      block_of({camf_matrix("SunlightWBGain", {3}, floats({2, 1, 1.5f})),
                camf_matrix("WBCorrection_Sunlight", {3, 3}, floats({1, 0, 0, 0, 2, 0, 0, 0, 4})),
                camf_matrix("WBCorrection_Shade", {3, 3}, floats({1, 0, 0, 0, 2, 0, 0, 0, 4})),
                camf_matrix("ShadeWBGain", {3}, floats({3, 2, 1})),
                camf_matrix("WBCorrection_Overcast", {3, 3}, floats({1, 0, 0, 0, 2, 0, 0, 0, 4})),
                camf_matrix("FlashWBGain", {3}, floats({1, 0, 1})),
                camf_matrix("AutoRGBNeutral", {3}, floats({0.5f, 1, 0.25f}))}),
      &r.info);
  EXPECT_FLOAT_EQ(r.info.colour.daylight_red, 2.0f);  // the matrix after the gains keeps them
  EXPECT_FLOAT_EQ(r.info.colour.daylight_blue, 1.5f);
  EXPECT_FLOAT_EQ(r.info.colour.shade_red, 1.5f);  // the gains after the matrix replace it
  EXPECT_FLOAT_EQ(r.info.colour.shade_blue, 0.5f);
  EXPECT_FLOAT_EQ(r.info.colour.cloudy_red, 0.5f);  // row sums 1, 2, 4
  EXPECT_FLOAT_EQ(r.info.colour.cloudy_blue, 2.0f);
  EXPECT_EQ(r.info.colour.flash_red, 0.0f);  // a zero green is refused, not infinity
  EXPECT_FLOAT_EQ(r.info.colour.auto_red, 2.0f);
  EXPECT_FLOAT_EQ(r.info.colour.auto_green, 1.0f);
  EXPECT_FLOAT_EQ(r.info.colour.auto_blue, 4.0f);
  // The gains replace only the shade preset; the matrix that came before them is still kept in its
  // own field.
  ASSERT_NE(r.info.sigma.foveon_wb_matrix_shade, nullptr);
  EXPECT_FLOAT_EQ(r.info.sigma.foveon_wb_matrix_shade[8], 4.0f);
}

TEST(X3fCamfEntries, BadPixelsFromWordsRecordsAndClusters) {
  DefaultedRecord r;
  Bytes records;
  // Two records of three 16-bit values each: row, column and a third value that does not appear in
  // the result.
  for (uint16_t v : {7, 8, 0, 9, 10, 0}) x3f_fixtures::put_u16(records, v);
  Bytes cluster;
  // Little-endian 16-bit values: a leading 0, row 10, column 20, size 1 and one further value.
  // Size 1 yields a square of 3 x 3 pixels.
  for (uint8_t b : {0, 0, 10, 0, 20, 0, 1, 0, 0xAA, 0xAA}) cluster.push_back(b);
  // The plain word holds the row from bit 20 up and the column from bit 8 up. The other two
  // entries give a dimension of 0, so the number of their records has to come from the data
  // itself.
  read_camf_entries(block_of({camf_matrix("BadPixels", {1}, words({291u << 20 | 1110u << 8})),
                              camf_matrix("BadPixelsF20", {0}, records),
                              camf_matrix("BadClustersF20", {0}, cluster)}),
                    &r.info);
  ASSERT_EQ(r.info.sigma.foveon_bad_pixels_count, 1u + 2u + 9u);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[0][0], 291);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[0][1], 1110);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[2][0], 9);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[2][1], 10);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[3][0], 10);  // the cluster's square, rows 10 to 12
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[3][1], 20);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[11][0], 12);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[11][1], 22);
}

// A cluster is known by its row and column: (2, 3) and (3, 2) are two clusters, and only the
// second record at (2, 3), no larger than the first, is one seen before.
TEST(X3fCamfEntries, ClustersAreKnownByTheirPosition) {
  DefaultedRecord r;
  Bytes clusters;
  for (auto [row, column] : {std::pair{2, 3}, std::pair{3, 2}, std::pair{2, 3}}) {
    for (int v : {0, row, column}) x3f_fixtures::put_u16(clusters, uint16_t(v));
    for (uint8_t b : {1, 0, 0xAA, 0xAA}) clusters.push_back(b);  // size 1, one unused value
  }
  read_camf_entries(block_of({camf_matrix("BadClustersF20", {0}, clusters)}), &r.info);
  // Two squares of 9 pixels; the repeated record adds none. A key that mixed row and column
  // symmetrically would merge the first two clusters and give 9.
  ASSERT_EQ(r.info.sigma.foveon_bad_pixels_count, 18u);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[0][0], 2);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[0][1], 3);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[9][0], 3);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[9][1], 2);
  // Last pixel of the square that starts at (3, 2): rows 3 to 5, columns 2 to 4.
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[17][0], 5);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels[17][1], 4);
}

// Data that would lie past the entry, and an entry that runs past the block, are not read.
TEST(X3fCamfEntries, DataOutsideTheEntryIsSkipped) {
  DefaultedRecord r;
  // Claims 1000 words but holds one, so even the word that is there must not be used.
  Bytes words_entry = camf_matrix("BadPixels", {1000}, words({1u << 20}));
  Bytes levels = camf_matrix("DarkLevel", {3}, x3f_fixtures::shorts({5, 6, 7}));
  levels.resize(levels.size() - 4);  // the last level and padding cut off
  // The length at byte 8 is set to the shortened size, so only the dimension of 3 is wrong and the
  // entry after this one can still be found.
  x3f_fixtures::set_u32(levels, 8, uint32_t(levels.size()));
  Bytes matrix = camf_matrix("CamToXYZ_Flash", {3, 3}, floats({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // This entry comes last because its false length would hide whatever followed it.
  x3f_fixtures::set_u32(matrix, 8, uint32_t(matrix.size() + 64));  // longer than the block
  matrix.resize(matrix.size() - 8);
  read_camf_entries(block_of({words_entry, levels, matrix}), &r.info);
  EXPECT_EQ(r.info.sigma.foveon_bad_pixels_count, 0u);
  EXPECT_EQ(r.info.sigma.foveon_black[0], 0);
  EXPECT_EQ(r.info.sigma.foveon_cam_to_XYZ, nullptr);
}

TEST(X3fCamfEntries, AreasBecomeTrimsAndDarkRectangles) {
  DefaultedRecord r;
  read_camf_entries(block_of({camf_matrix("KeepImageArea", {4}, words({10, 4, 609, 403})),
                              camf_matrix("ActiveImageArea", {4}, words({16, 8, 600, 399})),
                              camf_matrix("DarkShieldTop", {4}, words({2, 0, 620, 6})),
                              camf_matrix("DarkShieldBottom", {4}, words({10, 401, 609, 403}))}),
                    &r.info);
  // Areas are left, top, right, bottom with inclusive ends, and trims are the distances between
  // the two: 16 - 10 = 6, 609 - 600 = 9, 8 - 4 = 4 and 403 - 399 = 4.
  EXPECT_EQ(r.info.geometry.left_trim, 6);
  EXPECT_EQ(r.info.geometry.right_trim, 9);
  EXPECT_EQ(r.info.geometry.top_trim, 4);
  EXPECT_EQ(r.info.geometry.bottom_trim, 4);
  // Dark areas are counted from the corner (10, 4) of the kept area, and negative results become
  // 0: {2, 0, 620, 6} gives -8, -4, 610, 2 and so {0, 0, 610, 2}.
  const int32_t top[4] = {0, 0, 610, 2}, bottom[4] = {0, 397, 599, 399};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.info.sigma.foveon_dark_top[i], top[i]);
    EXPECT_EQ(r.info.sigma.foveon_dark_bottom[i], bottom[i]);
  }
}

}  // namespace
