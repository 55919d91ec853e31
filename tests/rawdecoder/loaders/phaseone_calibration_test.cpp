// The back's calibration block on small planes: each correction's arithmetic, which entries the
// walk uses and in which order, the seam blend, blocks that lie about their sizes; and a kit IIQ
// whose calibration repairs a planted defect and flattens a planted fall-off.
#include "rawdecoder/loaders/phaseone_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/open_raw_image.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using namespace phaseone_fixtures;

constexpr ByteOrder kII = ByteOrder::little;

// A plane of `width` x `height` samples at margins (left, top) of a raw frame, calibrated by the
// block given as the file's only bytes. Bayer RGGB: (even, even) red, (odd, odd) blue.
struct Plane {
  Plane(int32_t width, int32_t height, uint16_t fill) : pix(size_t(width) * size_t(height), fill) {
    clear_image_info(&info);
    info.geometry.width = width;
    info.geometry.height = height;
    info.geometry.raw_width = width;
    info.geometry.raw_height = height;
    info.filters = 0x94949494;
  }
  uint16_t& at(int r, int c) { return pix[size_t(r) * size_t(info.geometry.width) + size_t(c)]; }
  void calibrate(const std::vector<uint8_t>& block_bytes) {
    block = block_bytes;
    info.meta_offset = 0;
    info.meta_length = uint32_t(block.size());
    info.file_bytes = block.data();
    info.file_bytes_size = block.size();
    info.cfa_pix = pix.data();
    info.cfa_pix_size = pix.size() * 2;
    apply_phase_one_calibration(&info);
  }
  void calibrate(const std::vector<CalibrationEntry>& entries, ByteOrder order = kII) {
    calibrate(calibration_block(order, entries));
  }
  std::vector<uint16_t> pix;
  std::vector<uint8_t> block;
  _QVImageInfo info;
};

TEST(PhaseOneDefects, RepairPixelsAndColumnsFromTheirNeighbours) {
  Plane p(12, 10, 500);
  // Green (3, 4): diagonals 100, 101, 102, 103 give 102.
  p.at(2, 3) = 100, p.at(2, 5) = 101, p.at(4, 3) = 102, p.at(4, 5) = 103;
  p.at(3, 4) = 9999;
  // Red (6, 6): the eight reds around are 500 but one of 900: (3500 + 900) / 8 + 0.5 = 550.
  p.at(8, 8) = 900;
  p.at(6, 6) = 0;
  // At plane column 1 nothing changes.
  p.at(4, 1) = 7;
  // Column 9: a green at (4, 9) whose six green neighbours are 10 ... 60 becomes 35.
  const int neighbours[6][2] = {{3, 8}, {3, 10}, {4, 7}, {4, 11}, {5, 8}, {5, 10}};
  for (int i = 0; i < 6; ++i) p.at(neighbours[i][0], neighbours[i][1]) = uint16_t(10 * (i + 1));
  p.at(4, 9) = 4000;
  p.at(0, 9) = 4000;  // the end rows of a repaired column keep their values
  p.calibrate({defects_entry(kII, {{4, 3, 129}, {6, 6, 129}, {1, 4, 129}, {9, 999, 131}})});
  EXPECT_EQ(p.at(3, 4), 102);
  EXPECT_EQ(p.at(6, 6), 550);
  EXPECT_EQ(p.at(4, 1), 7);
  EXPECT_EQ(p.at(4, 9), 35);
  EXPECT_EQ(p.at(0, 9), 4000);
}

TEST(PhaseOneDefects, PositionsCountFromTheMarginsAndShortRecordsAreNotRead) {
  Plane p(12, 10, 500);
  p.info.geometry.left_margin = 4;
  p.info.geometry.top_margin = 2;
  p.at(4, 4) = 0;  // red, raw-frame (8, 6)
  p.at(4, 6) = 0;
  std::vector<uint8_t> block = calibration_block(
      kII, {defects_entry(kII, {{8, 6, 129}, {2, 4, 129}}), defects_entry(kII, {{10, 6, 129}})});
  // The second entry claims 7 bytes: too short for its record.
  const auto directory = size_t(block[8]) | size_t(block[9]) << 8;
  block[directory + 8 + 12 + 4] = 7;
  p.calibrate(block);
  EXPECT_EQ(p.at(4, 4), 438);  // seven neighbours of 500, one of 0: 3500 / 8 + 0.5
  EXPECT_EQ(p.at(4, 6), 0);
}

// A fall-off planted on a flat picture and the grid of its inverse: every tag's grid flattens it
// to within 1%.
TEST(PhaseOneGainGrids, FlattenAPlantedFallOff) {
  const auto falloff = [](double r, double c) {
    return 1.0 - 0.15 * ((c - 16) * (c - 16) + (r - 12) * (r - 12)) / 400.0;
  };
  for (uint32_t tag : {0x401u, 0x410u, 0x416u, 0x40Bu}) {
    Plane p(32, 24, 0);
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 32; ++c) p.at(r, c) = uint16_t(std::lround(8000 * falloff(r, c)));
    }
    const std::vector<uint16_t> before = p.pix;
    GainGrid g{0, 0, 36, 28, 4, 4, {}};
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        for (int plane = 0; plane < (tag == 0x40B ? 2 : 1); ++plane) {
          g.knots.push_back(1.0 / falloff(4 * y, 4 * x));
        }
      }
    }
    p.calibrate({grid_entry(kII, tag, g)});
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 32; ++c) {
        const bool green = (r + c) % 2 == 1;
        if (tag == 0x40B && green) {
          EXPECT_EQ(p.at(r, c), before[size_t(r * 32 + c)]) << "greens stay as they were";
        } else {
          EXPECT_NEAR(p.at(r, c), 8000, 80) << tag << " at " << r << ", " << c;
        }
      }
    }
  }
}

TEST(PhaseOneGainGrids, RoundTheirProductsAndPassOverGridsLargerThanTheirEntry) {
  Plane p(8, 8, 1001);
  p.at(0, 0) = 65535;
  GainGrid g{0, 0, 16, 16, 8, 8, std::vector<double>(4, 1.5)};
  p.calibrate({grid_entry(kII, 0x410, g)});
  EXPECT_EQ(p.at(0, 0), 65535);
  EXPECT_EQ(p.at(3, 3), 1502);
  Plane short_grid(8, 8, 1001);
  g.knots.pop_back();
  short_grid.calibrate({grid_entry(kII, 0x410, g)});
  EXPECT_EQ(short_grid.at(3, 3), 1001);
}

struct CurveCase {
  std::string name;
  std::vector<CalibrationEntry> entries;
  int32_t split_col, split_row;
  // Samples at (0, 0) top-left, (0, 7) top-right, (7, 0) bottom-left, (7, 7) bottom-right of an
  // 8 x 8 plane of 1000s.
  uint16_t tl, tr, bl, br;
};

class PhaseOneCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(PhaseOneCurves, MapTheirRegions) {
  const CurveCase& c = GetParam();
  Plane p(8, 8, 1000);
  p.info.phase_one.ph1_split_col = c.split_col;
  p.info.phase_one.ph1_split_row = c.split_row;
  p.info.phase_one.ph1_tag_210 = 0.5f;
  p.calibrate(c.entries);
  EXPECT_EQ(p.at(0, 0), c.tl);
  EXPECT_EQ(p.at(0, 7), c.tr);
  EXPECT_EQ(p.at(7, 0), c.bl);
  EXPECT_EQ(p.at(7, 7), c.br);
}

std::vector<float> quadrant_sets(float tl0, float tr0, float bl0, float br0) {
  std::vector<float> v(21, 0.0f);  // 12 bytes, then the sets at 12, 36, 52 and 68
  v[3] = tl0, v[9] = tr0, v[13] = bl0, v[17] = br0;
  return v;
}

std::vector<uint32_t> identity_levels(int quadrants, int count) {
  std::vector<uint32_t> v;
  for (int q = 0; q < quadrants; ++q) {
    for (int k = 1; k <= count; ++k) v.push_back(uint32_t(65535 * k / (count + 1)));
  }
  return v;
}

const CurveCase kCurves[] = {
    {"PlaneCubicLastEntryOnly",
     {floats_entry(kII, 0x41A, {500, 0, 0, 0}), floats_entry(kII, 0x41A, {0, 0.001f, 0, 0})},
     0,
     0,
     1001,
     1001,
     1001,
     1001},
    {"AllZeroPlaneCubicDoesNothing",
     {floats_entry(kII, 0x41A, {0, 0, 0, 0})},
     0,
     0,
     1000,
     1000,
     1000,
     1000},
    {"RightHalfShiftedByTag210",
     {floats_entry(kII, 0x419, {0, 0, 0, 0, 0, 0, 0, 1, 0})},
     4,
     4,
     1000,
     1500,
     1000,
     1500},
    {"QuadrantCubicsSkipAllZeroSets",
     {floats_entry(kII, 0x41E, quadrant_sets(10, 0, 20, 0))},
     4,
     4,
     1010,
     1000,
     1020,
     1000},
    {"IdentitySplinesKeepTheirQuadrants",
     {[] {
       std::vector<uint32_t> v = identity_levels(4, 16);
       v.push_back(0);
       return words_entry(kII, 0x41F, v);
     }()},
     4,
     4,
     1000,
     1000,
     1000,
     1000},
    {"SplinesOfOtherLengthsAreIgnored",
     {words_entry(kII, 0x41F, std::vector<uint32_t>(64, 0))},
     4,
     4,
     1000,
     1000,
     1000,
     1000},
};

INSTANTIATE_TEST_SUITE_P(Tags, PhaseOneCurves, ::testing::ValuesIn(kCurves),
                         [](const auto& param_info) { return param_info.param.name; });

// Gains of exactly 1 leave a quadrant alone; gains of 1.1 lift the bottom-right one's low levels
// by about a tenth, and two such entries both apply.
TEST(PhaseOneCurves, GainSplinesLiftOnlyTheirQuadrant) {
  std::vector<uint32_t> words = identity_levels(1, 7);
  for (int q = 0; q < 4; ++q) {
    for (int k = 0; k < 7; ++k) words.push_back(q == 3 ? 11000 : 10000);
  }
  words.push_back(0);
  Plane once(8, 8, 1000), twice(8, 8, 1000);
  for (Plane* p : {&once, &twice}) {
    p->info.phase_one.ph1_split_col = 4;
    p->info.phase_one.ph1_split_row = 4;
  }
  once.calibrate({words_entry(kII, 0x431, words)});
  twice.calibrate({words_entry(kII, 0x431, words), words_entry(kII, 0x431, words)});
  EXPECT_EQ(once.at(0, 0), 1000);
  EXPECT_EQ(once.at(7, 0), 1000);
  EXPECT_NEAR(once.at(7, 7), 1100, 15);
  EXPECT_GT(twice.at(7, 7), once.at(7, 7) + 80);
}

TEST(PhaseOneOffsetTable, AddsASlopeTimesTheRawRow) {
  Plane p(4, 2, 4000);
  p.info.geometry.top_margin = 500;
  p.info.geometry.raw_height = 502;
  const OffsetTableSpec t{
      2, 1, 1, 2, 7, {0.001f, 0.003f, 0.001f, 0.003f}, {1000, 3000, 1000, 3000}};
  // A farther key is passed over for the nearer one; the walk takes the nearest to tag 0x21A.
  OffsetTableSpec far = t;
  far.key = 90;
  far.slopes = {0.5f, 0.5f, 0.5f, 0.5f};
  p.info.phase_one.ph1_tag_21a = 10;
  p.calibrate({offset_table_entry(kII, far), offset_table_entry(kII, t)});
  EXPECT_EQ(p.at(0, 0), 4002);
  EXPECT_EQ(p.at(1, 0), 4002);  // (0.002 x 501 + 2000) x 2 truncates to 4002
}

// The corrections run in directory order, a curve at its last entry, the offset table after all
// entries and the seam blend last, whatever their places in the block.
TEST(PhaseOneCalibrationWalk, RunsTheCorrectionsInTheirOrder) {
  Plane p(12, 12, 1000);
  p.at(2, 3) = 100, p.at(2, 5) = 300, p.at(4, 3) = 100, p.at(4, 5) = 300;  // green (3, 4)
  p.info.phase_one.ph1_split_col = 6;
  // Slope 5 below half-level 500, none from 1000 on.
  const OffsetTableSpec lift{2, 1, 1, 2, 0, {5, 0, 5, 0}, {500, 1000, 500, 1000}};
  p.calibrate({offset_table_entry(kII, lift), floats_entry(kII, 0x41A, {900, 0, 0, 0}),
               defects_entry(kII, {{4, 3, 129}}), floats_entry(kII, 0x41A, {0, 0, 0.001f, 0})});
  // Defect first (200), then the curve (200 + 40), then the offset (+ 2 x 5 x row 3).
  EXPECT_EQ(p.at(3, 4), 270);
  // A plain sample: 1000 + 1000 = 2000, beyond the offset's levels.
  EXPECT_EQ(p.at(5, 4), 2000);
  // The seam at column 6 averages columns 4, 6 and 8 of the finished rows.
  EXPECT_EQ(p.at(3, 6), (270 + 2000 + 2000) / 3);
}

TEST(PhaseOneCalibrationWalk, SeamsBlendOnlyInsideThePlane) {
  for (int32_t split : {2, 3, 9, 10}) {
    Plane p(12, 12, 0);
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 12; ++c) p.at(r, c) = uint16_t(10 * c * c);
      p.at(r, 0) = uint16_t(10 * r * r);
    }
    p.info.phase_one.ph1_split_col = split;
    p.info.phase_one.ph1_split_row = split;
    p.calibrate(std::vector<CalibrationEntry>{});
    const bool blended = split >= 3 && split < 10;
    EXPECT_EQ(p.at(1, split), blended ? 10 * split * split + 26 : 10 * split * split) << split;
    EXPECT_EQ(p.at(split, 0), blended ? 10 * split * split + 26 : 10 * split * split) << split;
  }
}

TEST(PhaseOneCalibrationWalk, ByteOrderWordsGiveTheSameCorrections) {
  Plane ii(8, 8, 1000), mm(8, 8, 1000);
  ii.calibrate({floats_entry(kII, 0x41A, {0, 0.001f, 0, 0})}, kII);
  mm.calibrate({floats_entry(ByteOrder::big, 0x41A, {0, 0.001f, 0, 0})}, ByteOrder::big);
  EXPECT_EQ(ii.pix, mm.pix);
  EXPECT_EQ(ii.at(0, 0), 1001);
}

TEST(PhaseOneCalibrationWalk, BlocksThatLieAboutTheirSizesChangeNothingOrFail) {
  // An entry whose data run past the block is passed over.
  Plane p(8, 8, 1000);
  std::vector<uint8_t> block = calibration_block(kII, {floats_entry(kII, 0x41A, {1, 0, 0, 0})});
  const auto directory = size_t(block[8]) | size_t(block[9]) << 8;
  block[directory + 8 + 4] = 200;
  p.calibrate(block);
  EXPECT_EQ(p.at(0, 0), 1000);
  EXPECT_EQ(p.info.error_code, 0);
  // A directory count far beyond the block reads the entries there are.
  block[directory] = 0xFF, block[directory + 1] = 0xFF, block[directory + 3] = 0x7F;
  p.calibrate(block);
  EXPECT_EQ(p.at(0, 0), 1000);
  // A block that runs past the file is a data error.
  Plane cut(8, 8, 1000);
  cut.calibrate(block);
  cut.info.meta_length = uint32_t(block.size() + 1);
  apply_phase_one_calibration(&cut.info);
  EXPECT_EQ(cut.info.error_code, kLoaderDataError);
}

// Through the load entry: a kit IIQ whose samples hold a hot pixel and a fall-off, with the
// back's defect list and gain grid, loads flat.
TEST(PhaseOneCalibratedIiq, LoadsWithItsDefectRepairedAndItsFallOffFlattened) {
  IiqSpec spec;
  spec.coding = IiqCoding::kCompressed;
  spec.format = 8;  // unshifted, so the samples come back as written
  std::vector<uint16_t> raw(size_t(spec.raw_width) * size_t(spec.raw_height));
  const auto falloff = [&](int r, int c) {
    const double dr = r - 27, dc = c - 42;
    return 1.0 - 0.2 * (dr * dr + dc * dc) / (42.0 * 42.0 + 27.0 * 27.0);
  };
  for (int r = 0; r < spec.raw_height; ++r) {
    for (int c = 0; c < spec.raw_width; ++c) {
      raw[size_t(r * spec.raw_width + c)] = uint16_t(std::lround(6000 * falloff(r, c)));
    }
  }
  raw[size_t(20 * spec.raw_width + 30)] = 16000;  // green, plane (17, 24)
  // Knots from the plane's origin, 12 columns and 8 rows apart, over the whole plane.
  GainGrid grid{6, 3, 84, 56, 12, 8, {}};
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) grid.knots.push_back(1.0 / falloff(3 + 8 * y, 6 + 12 * x));
  }
  spec.calibration =
      calibration_block(kII, {defects_entry(kII, {{30, 20, 129}}), grid_entry(kII, 0x410, grid)});
  const test_support::TempFile file(write_iiq(spec, raw), ".IIQ");
  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_raw_image(file.path().c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  ASSERT_EQ(load_raw_image(file.path().c_str(), &info), 0);
  for (int r = 0; r < info.geometry.height; ++r) {
    for (int c = 0; c < info.geometry.width; ++c) {
      EXPECT_NEAR(info.cfa_pix[r * info.geometry.width + c], 6000, 60) << r << ", " << c;
    }
  }
  release_load_buffers(&info);
  release_image_info(&info);
}

}  // namespace
