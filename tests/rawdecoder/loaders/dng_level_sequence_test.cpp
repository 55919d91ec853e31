#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"

namespace {

using loader_tests::DngRecord;

// A file of one little-endian 16-bit strip holding `samples`.
std::vector<uint8_t> strip_file(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes(16, 0);
  for (uint16_t s : samples) bytes.insert(bytes.end(), {uint8_t(s), uint8_t(s >> 8)});
  return bytes;
}

// An uncompressed record ready for load_dng_cfa_raw (or, with three samples a pixel,
// load_dng_rgb_raw), whose strip holds `samples`.
struct LevelRecord {
  LevelRecord(const std::vector<uint16_t>& samples, int32_t width, int32_t height,
              uint16_t samples_per_pixel = 1)
      : record(strip_file(samples)) {
    record.set_frame(width, height, samples_per_pixel, 16);
    record.set_strips({16}, height);
    if (samples_per_pixel == 1) {
      record.use_cfa();
    } else {
      record.use_rgb();
    }
  }
  DngRecord record;
};

// Big-endian words of an opcode list.
void put32(std::vector<uint8_t>& bytes, uint32_t v) {
  bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

const std::vector<uint8_t> kEmptyOpcodeList{0, 0, 0, 0};

// One MapTable opcode (identifier 7) over rows and columns 0..1000 of plane 0, mapping v to
// table[v] (the last entry beyond the table).
std::vector<uint8_t> map_table_list(const std::vector<uint16_t>& table) {
  std::vector<uint8_t> params;
  for (uint32_t v : {0u, 0u, 1000u, 1000u, 0u, 1u, 1u, 1u}) put32(params, v);
  put32(params, uint32_t(table.size()));
  for (uint16_t t : table) params.insert(params.end(), {uint8_t(t >> 8), uint8_t(t)});
  std::vector<uint8_t> list;
  put32(list, 1);           // opcode count
  put32(list, 7);           // MapTable
  put32(list, 0x01030000);  // DNG version 1.3
  put32(list, 0);           // flags
  put32(list, uint32_t(params.size()));
  list.insert(list.end(), params.begin(), params.end());
  return list;
}

// List 2 first brings black..white to the full range; a reload starts again from the identified
// levels rather than rescaling the rescaled levels.
TEST(DngLevelSequence, ListTwoRescalesFromTheIdentifiedLevelsOnEveryLoad) {
  LevelRecord lr({1024, 8704, 16383, 20000, 0, 1000}, 3, 2);
  DngRecord& r = lr.record;
  r->levels.black = 1024;
  r->levels.maximum = 16383;
  r.set_opcode_list(2, kEmptyOpcodeList);
  const std::vector<uint16_t> expected{0, 32770, 65535, 65535, 0, 0};
  for (int load = 0; load < 2; ++load) {
    load_dng_cfa_raw(r.get());
    ASSERT_EQ(r->error_code, 0);
    EXPECT_EQ(r.cfa(), expected) << "load " << load;
    EXPECT_EQ(r->levels.black, 0);
    EXPECT_EQ(r->levels.maximum, 65535);
    EXPECT_EQ(r->levels.original_black, 1024);
    EXPECT_EQ(r->levels.original_maximum, 16383);
  }
}

TEST(DngLevelSequence, ListThreeNormalisesOnlyWhenTheLevelsAreNotFullRange) {
  const std::vector<uint16_t> samples{1024, 8704, 16383, 500};
  struct Levels {
    int32_t black, maximum;
    std::vector<uint16_t> expected;
  };
  for (const Levels& l : {Levels{0, 65535, samples}, Levels{1024, 16383, {0, 32770, 65535, 0}}}) {
    LevelRecord lr(samples, 2, 2);
    lr.record->levels.black = l.black;
    lr.record->levels.maximum = l.maximum;
    lr.record.set_opcode_list(3, kEmptyOpcodeList);
    load_dng_cfa_raw(lr.record.get());
    EXPECT_EQ(lr.record.cfa(), l.expected) << l.black;
    EXPECT_EQ(lr.record->levels.black, 0);
    EXPECT_EQ(lr.record->levels.maximum, 65535);
  }
}

// Without opcode lists the levels describe the samples as read.
TEST(DngLevelSequence, ListOneNeverRescales) {
  LevelRecord lr({1024, 8704, 16383, 500}, 2, 2);
  lr.record->levels.black = 1024;
  lr.record->levels.maximum = 16383;
  lr.record.set_opcode_list(1, kEmptyOpcodeList);
  load_dng_cfa_raw(lr.record.get());
  EXPECT_EQ(lr.record.cfa(), (std::vector<uint16_t>{1024, 8704, 16383, 500}));
  EXPECT_EQ(lr.record->levels.black, 1024);
  EXPECT_EQ(lr.record->levels.maximum, 16383);
}

TEST(DngLevelSequence, LinearisationTableWithLastEntryBeyondIt) {
  LevelRecord cfa({0, 1, 2, 3, 4, 60000}, 3, 2);
  cfa.record.set_linearization({10, 20, 30, 40});
  load_dng_cfa_raw(cfa.record.get());
  EXPECT_EQ(cfa.record.cfa(), (std::vector<uint16_t>{10, 20, 30, 40, 40, 40}));

  // Every sample of a full-colour buffer.
  LevelRecord rgb16({0, 1, 2, 3, 4, 5}, 2, 1, 3);
  rgb16.record.set_linearization({7, 6, 5, 4});
  load_dng_rgb_raw(rgb16.record.get());
  EXPECT_EQ(rgb16.record.rgb(), (std::vector<uint16_t>{7, 6, 5, 4, 4, 4}));
}

// A large buffer is linearised in runs side by side: every sample is mapped once, alike on one
// processor and on eight.
TEST(DngLevelSequence, LinearisationIsTheSameOnOneAndEightProcessors) {
  std::vector<uint16_t> samples(300007);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 7 % 1100);
  std::vector<uint16_t> table(1000);
  for (size_t v = 0; v < table.size(); ++v) table[v] = uint16_t(3 * v + 1);
  std::vector<uint16_t> expected;
  for (uint16_t s : samples) expected.push_back(table[std::min<size_t>(s, table.size() - 1)]);
  DngRecord record(strip_file({}));
  record.set_linearization(table);
  for (const int64_t cpus : {1, 8}) {
    const dispatch::ScopedCpuCount processors(cpus);
    std::vector<uint16_t> mapped = samples;
    linearise_dng_samples(mapped, record.dng());
    EXPECT_EQ(mapped, expected) << cpus;
  }
}

TEST(DngLevelSequence, WhiteLevelEqualisation) {
  const std::vector<uint16_t> samples{600, 1100, 2100, 50, 50, 50, 1200, 3000, 4500};
  {
    LevelRecord lr(samples, 3, 1, 3);
    DngRecord& r = lr.record;
    r->levels.black = 100;
    r->levels.maximum = 4100;
    r.dng()->white_level_count = 3;
    for (int c = 0; c < 3; ++c) r.dng()->white_level[c] = 4100;
    load_dng_rgb_raw(r.get());
    EXPECT_EQ(r.rgb(), samples);
    EXPECT_EQ(r->levels.black, 100);
  }
  {
    // Spans 1000, 2000 and 4000 above black 100: scales 4, 2 and 1, clipped to 4000. The first
    // pixel sits at half of each channel's white level.
    LevelRecord lr(samples, 3, 1, 3);
    DngRecord& r = lr.record;
    r->levels.black = 100;
    r->levels.maximum = 4100;
    r.dng()->white_level_count = 3;
    r.dng()->white_level[0] = 1100;
    r.dng()->white_level[1] = 2100;
    r.dng()->white_level[2] = 4100;
    load_dng_rgb_raw(r.get());
    ASSERT_EQ(r->error_code, 0);
    EXPECT_EQ(r.rgb(), (std::vector<uint16_t>{2000, 2000, 2000, 0, 0, 0, 4000, 4000, 4000}));
    EXPECT_EQ(r->levels.black, 0);
    EXPECT_EQ(r->levels.maximum, 4100);
  }
}

// Levels that cannot be stretched to the full range fail the load instead of dividing by zero.
TEST(DngLevelSequence, WhiteNotAboveBlackFailsARescale) {
  LevelRecord lr({5, 6, 7, 8}, 2, 2);
  lr.record->levels.black = 4000;
  lr.record->levels.maximum = 4000;
  lr.record.set_opcode_list(2, kEmptyOpcodeList);
  load_dng_cfa_raw(lr.record.get());
  EXPECT_EQ(lr.record->error_code, kLoaderDataError);
  EXPECT_EQ(lr.record.cfa(), (std::vector<uint16_t>{5, 6, 7, 8}));
}

// Opcodes work on the ActiveArea only.
TEST(DngLevelSequence, OpcodesActOnTheActiveArea) {
  std::vector<uint16_t> samples(16);
  for (int i = 0; i < 16; ++i) samples[i] = uint16_t(i % 4);
  LevelRecord lr(samples, 4, 4);
  DngRecord& r = lr.record;
  r->levels.black = 0;
  r->levels.maximum = 65535;
  r.dng()->active_area_top = 1;
  r.dng()->active_area_left = 1;
  r.dng()->active_area_bottom = 3;
  r.dng()->active_area_right = 4;
  r.set_opcode_list(1, map_table_list({100, 101, 102, 103}));
  load_dng_cfa_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  std::vector<uint16_t> expected = samples;
  for (int row = 1; row < 3; ++row) {
    for (int col = 1; col < 4; ++col) expected[row * 4 + col] = uint16_t(100 + col);
  }
  EXPECT_EQ(r.cfa(), expected);
}

// A list that cannot be applied fails the load instead of passing on half-applied samples.
TEST(DngLevelSequence, BrokenOpcodeListFailsTheLoad) {
  LevelRecord lr({1, 2, 3, 4}, 2, 2);
  lr.record.set_opcode_list(1, {0, 0, 0, 5});  // five opcodes announced, none there
  load_dng_cfa_raw(lr.record.get());
  EXPECT_EQ(lr.record->error_code, dng_opcode_status_code(kDngOpcodeToolkitFailure));
}

TEST(DngLevelSequence, BufferSmallerThanTheFrameIsRefused) {
  LevelRecord lr({1, 2, 3, 4}, 2, 2);
  lr.record->cfa_pix_size = 6;
  finish_dng_levels(lr.record.get(), DngLevelBuffer::kCfa);
  EXPECT_EQ(lr.record->error_code, kLoaderOutputTooSmall);
}

}  // namespace
