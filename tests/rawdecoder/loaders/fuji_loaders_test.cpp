// The SuperCCD and EXR loaders on hand-made frames: where rotated rows land, the merges of two
// frames at the values where their rules change, and short data refused before any write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using loader_tests::kUntouchedSample;
using loader_tests::LoaderRecord;

std::vector<uint8_t> words_le(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> b;
  for (uint16_t s : v) b.insert(b.end(), {uint8_t(s), uint8_t(s >> 8)});
  return b;
}

// Stored rows numbered so that sample k of row r is 100 r + k + 1.
std::vector<uint16_t> numbered_rows(int32_t rows, int32_t row_samples) {
  std::vector<uint16_t> v;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t k = 0; k < row_samples; ++k) v.push_back(uint16_t(100 * r + k + 1));
  }
  return v;
}

struct Placement {
  int32_t row, sample;  // stored
  int32_t plane_row, plane_column;
};

struct RotatedCase {
  std::string name;
  int32_t fuji_layout, fuji_width, raw_width, raw_height;
  std::vector<Placement> placements;
};

class RotatedRows : public ::testing::TestWithParam<RotatedCase> {};

// Each placed sample lands where the diagonal layout puts it, exactly once, and nothing else in
// the plane is written.
TEST_P(RotatedRows, LandOnTheirDiagonals) {
  const RotatedCase& c = GetParam();
  LoaderRecord rec(words_le(numbered_rows(c.raw_height, c.raw_width)));
  const int32_t s = c.raw_height >> c.fuji_layout;
  const int32_t width = c.fuji_width + s;
  rec.set_frame(width, width - 1);
  rec->geometry.raw_width = c.raw_width;
  rec->geometry.raw_height = c.raw_height;
  rec->fuji.fuji_width = c.fuji_width;
  rec->fuji.fuji_layout = c.fuji_layout;
  load_fuji_rotated_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  for (const Placement& p : c.placements) {
    EXPECT_EQ(rec.cfa()[size_t(p.plane_row * width + p.plane_column)], 100 * p.row + p.sample + 1)
        << p.row << "," << p.sample;
  }
  const int32_t placed = c.fuji_layout != 0 ? c.fuji_width : 2 * c.fuji_width;
  for (int32_t r = 0; r < c.raw_height; ++r) {
    for (int32_t k = 0; k < c.raw_width; ++k) {
      const auto n = std::count(rec.cfa().begin(), rec.cfa().end(), uint16_t(100 * r + k + 1));
      EXPECT_EQ(n, k < placed ? 1 : 0) << r << "," << k;
    }
  }
  const auto written = std::count_if(rec.cfa().begin(), rec.cfa().end(),
                                     [](uint16_t v) { return v != kUntouchedSample; });
  EXPECT_EQ(written, c.raw_height * placed);
}

const RotatedCase kRotatedCases[] = {
    {"HalfRows", 1, 4, 6, 4, {{0, 0, 3, 0}, {1, 0, 3, 1}, {2, 3, 1, 4}}},
    {"FullRows", 0, 2, 5, 3, {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 2, 0, 1}, {0, 3, 0, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, RotatedRows, ::testing::ValuesIn(kRotatedCases),
                         [](const auto& param_info) { return param_info.param.name; });

// One primary and one secondary sample through the highlight merge.
uint16_t merged_secondary(uint16_t primary, uint16_t secondary) {
  LoaderRecord rec(words_le({primary, 0, secondary, 0}));
  rec.set_frame(2, 1);
  rec->geometry.raw_width = 2;
  rec->geometry.raw_height = 1;
  rec->fuji.fuji_width = 1;
  rec->fuji.fuji_layout = 1;
  load_fuji_rotated_secondary_raw(rec.get());
  EXPECT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec->levels.maximum, 0xFFFF);
  return rec.cfa()[0];
}

TEST(FujiSecondaryMerge, TakesTheSecondaryWhereThePrimaryClips) {
  EXPECT_EQ(merged_secondary(8192, 5000), 4096);
  EXPECT_EQ(merged_secondary(15032, 1000), 8000);
  EXPECT_EQ(merged_secondary(15032, 8192), 0xFFFF);
  EXPECT_EQ(merged_secondary(11612, 400), 4503);  // q = 0.5: (6400 q + 11612 (1 - q)) / 2
}

TEST(FujiClipMerge, WeighsBothHalvesAndClips) {
  struct Case {
    uint16_t primary, secondary, stored;
  };
  for (const Case& c : {Case{15874, 11239, 0x6000}, Case{0, 0, 0}, Case{7937, 0, 9830}}) {
    std::vector<uint16_t> row(2944, 0);
    row[16] = c.primary;
    row[1488] = c.secondary;
    LoaderRecord rec(words_le(row));
    rec.set_frame(1, 1);
    rec->geometry.raw_width = 2944;
    rec->geometry.raw_height = 1;
    rec->fuji.fuji_width = 0;
    load_fuji_rotated_clip_raw(rec.get());
    ASSERT_EQ(rec->error_code, 0);
    EXPECT_EQ(rec.cfa()[0], c.stored) << c.primary << "," << c.secondary;
    EXPECT_EQ(rec->levels.maximum, 0x6000);
  }
}

// Two EXR frames of 12-bit samples (two per 3 bytes), the second 2048 bytes after the first's
// nominal end.
std::vector<uint8_t> exr_12bit_file(const std::vector<uint8_t>& first,
                                    const std::vector<uint8_t>& second, int32_t rows,
                                    int32_t width) {
  std::vector<uint8_t> file = first;
  file.resize(size_t(rows) * size_t(width + width / 2) + 2048, 0);
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

TEST(FujiExrHalves, UnpackTheGroupsAndStackTheFrames) {
  // Height 5: two rows from each frame; the fifth row stays as it was.
  LoaderRecord rec(exr_12bit_file({0x21, 0x43, 0x65, 0x01, 0x20, 0x00},
                                  {0xFF, 0x0F, 0x00, 0x00, 0xF0, 0xFF}, 2, 2));
  rec.set_frame(2, 5);
  load_fuji_exr_halves_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  const std::vector<uint16_t> expected = {
      0x321, 0x654, 0x001, 0x002, 0xFFF, 0x000, 0x000, 0xFFF, kUntouchedSample, kUntouchedSample};
  EXPECT_EQ(rec.cfa(), expected);
}

TEST(FujiExrAverage, MeansBothFrames) {
  LoaderRecord rec(exr_12bit_file({0x64, 0x80, 0x0C}, {0xC8, 0x00, 0x19}, 1, 2));
  rec.set_frame(2, 1);
  load_fuji_exr_average_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec.cfa(), (std::vector<uint16_t>{150, 300}));  // (100 + 200) / 2, (200 + 400) / 2
}

// 12-bit groups of two samples.
std::vector<uint8_t> groups(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < v.size(); i += 2) {
    const uint32_t g = v[i] | uint32_t(v[i + 1]) << 12;
    b.insert(b.end(), {uint8_t(g), uint8_t(g >> 8), uint8_t(g >> 16)});
  }
  return b;
}

TEST(FujiExrRange, ExpandsHighlightsFromTheSecondFrame) {
  // At 400 %: gain 4, threshold 64, span 2048 (black 0).
  const std::vector<uint16_t> first = {0, 1000, 2100, 1000, 40, 500};
  const std::vector<uint16_t> second = {900, 300, 300, 0, 900, 200};
  LoaderRecord rec(exr_12bit_file(groups(first), groups(second), 1, 6));
  rec.set_frame(6, 1);
  rec->fuji.fuji_development_dr = 400;
  load_fuji_exr_dr_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  // Dark first value; blend; past the span; dark second value; below the threshold; blend.
  EXPECT_EQ(rec.cfa()[0], 0);
  EXPECT_EQ(rec.cfa()[1], 1142);
  EXPECT_EQ(rec.cfa()[2], 1200);
  EXPECT_EQ(rec.cfa()[3], 1000);
  EXPECT_EQ(rec.cfa()[4], 40);
  EXPECT_EQ(rec->levels.maximum, 4095 * 4);
  EXPECT_EQ(rec->levels.black, 0);
  EXPECT_EQ(rec->levels.camera_edr_exp, 2.0f);
}

TEST(FujiExrRange, AtOneHundredPercentKeepsTheFirstFrameLessBlack) {
  // A second frame at black leaves the first frame's value less black.
  LoaderRecord rec(exr_12bit_file(groups({300, 4095}), groups({0, 0}), 1, 2));
  rec.set_frame(2, 1);
  rec->fuji.fuji_development_dr = 100;
  rec->levels.black = 64;
  rec->levels.camera_edr_exp = 0.5f;
  // Loaded again, the record starts from the black it was opened with, not the 0 it was left.
  for (int load = 0; load < 2; ++load) {
    load_fuji_exr_dr_raw(rec.get());
    ASSERT_EQ(rec->error_code, 0);
    EXPECT_EQ(rec.cfa()[0], 300 - 64) << "load " << load;
    EXPECT_EQ(rec->levels.maximum, 4095 - 64);
    EXPECT_EQ(rec->levels.camera_edr_exp, 0.5f);
  }
}

TEST(FujiExrMerge, MergesTwoSixteenBitFramesByRange) {
  struct Case {
    uint16_t range, stored, fresh, merged;
  };
  const Case cases[] = {
      {200, 4000, 8191, 8191}, {200, 4000, 8192, 7840},   {200, 8000, 15872, 15489},
      {200, 100, 15872, 0},  // 2 x 100 - 511 stays at 0 instead of wrapping to a highlight
      {400, 1000, 8192, 5329}, {400, 5000, 15872, 18467}, {9999, 40000, 30000, 0xFFFF},
      {9999, 300, 200, 500}};
  for (const Case& c : cases) {
    LoaderRecord rec(words_le({c.stored, c.fresh}));
    rec.set_frame(1, 1);
    rec->fuji.fuji_development_dr = c.range;
    load_fuji_exr_dr_merge_raw(rec.get());
    ASSERT_EQ(rec->error_code, 0);
    EXPECT_EQ(rec.cfa()[0], c.merged) << c.range << ": " << c.stored << " + " << c.fresh;
  }
}

TEST(FujiExrUnpacked, CopiesRowsAtTheStoredStride) {
  LoaderRecord rec(words_le({1, 2, 3, 4, 5, 6}));
  rec.set_frame(3, 2);
  load_fuji_exr_unpacked_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec.cfa(), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
}

// Data that end before the frames do: the load fails before it writes a sample.
TEST(FujiLoaders, RefuseShortDataWithoutWriting) {
  struct Case {
    std::string name;
    LoadRawFn loader;
    int32_t width, height;
  };
  const Case cases[] = {{"rotated", load_fuji_rotated_raw, 4, 4},
                        {"secondary", load_fuji_rotated_secondary_raw, 4, 4},
                        {"clip", load_fuji_rotated_clip_raw, 2944, 2},
                        {"s2", load_fuji_s2_raw, 2944, 2144},
                        {"halves", load_fuji_exr_halves_raw, 4, 4},
                        {"average", load_fuji_exr_average_raw, 4, 4},
                        {"range", load_fuji_exr_dr_raw, 4, 4},
                        {"unpacked", load_fuji_exr_unpacked_raw, 4, 4},
                        {"merge", load_fuji_exr_dr_merge_raw, 4, 4}};
  for (const Case& c : cases) {
    LoaderRecord rec(std::vector<uint8_t>(12, 0x11));
    rec.set_frame(c.width, c.height);
    rec->fuji.fuji_width = 2;
    rec->fuji.fuji_layout = 1;
    c.loader(rec.get());
    EXPECT_EQ(rec->error_code, kLoaderDataError) << c.name;
    EXPECT_TRUE(std::all_of(rec.cfa().begin(), rec.cfa().end(), [](uint16_t v) {
      return v == kUntouchedSample;
    })) << c.name;
  }
}

}  // namespace
