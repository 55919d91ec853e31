// Kit-made IIQ files in each encoding through the open entry and the loader identification
// chose, against the samples they were made of; the encoders pinned to literal bytes; cut files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using phaseone_fixtures::ByteOrder;
using phaseone_fixtures::IiqCoding;
using phaseone_fixtures::IiqSpec;

// The visible area the loader stored, height rows of width samples.
std::vector<uint16_t> visible(IdentifiedDng& raw) {
  const auto count = size_t(raw->geometry.width) * size_t(raw->geometry.height);
  return {raw->cfa_pix, raw->cfa_pix + count};
}

struct IiqCase {
  std::string name;
  IiqCoding coding;
  int32_t format;
  ByteOrder order;
  int32_t raw_width;
  LoadRawFn loader;
  std::array<uint16_t, 2> key{};
  int32_t black = 0;
  bool black_tables = false;
  bool split = false;
};

IiqSpec spec_of(const IiqCase& c) {
  IiqSpec spec;
  spec.coding = c.coding;
  spec.format = c.format;
  spec.order = c.order;
  spec.raw_width = c.raw_width;
  spec.width = c.raw_width - 10;
  spec.key = c.key;
  spec.black = c.black;
  if (c.split) {
    spec.split_col = 30;
    spec.split_row = 20;
  }
  if (c.black_tables) {
    for (int32_t r = 0; r < spec.raw_height; ++r) {
      spec.column_black.push_back(int16_t(r % 7 - 3));
      spec.column_black.push_back(int16_t(40 + r % 5));
    }
  }
  if (c.black_tables && c.split) {
    for (int32_t col = 0; col < spec.raw_width; ++col) {
      spec.row_black.push_back(int16_t(col % 9 + 11));
      spec.row_black.push_back(int16_t(-(col % 4)));
    }
  }
  return spec;
}

class KitIiqFiles : public ::testing::TestWithParam<IiqCase> {};

TEST_P(KitIiqFiles, DecodeToTheirSamples) {
  const IiqCase& c = GetParam();
  const IiqSpec spec = spec_of(c);
  const std::vector<uint16_t> raw = phaseone_fixtures::iiq_samples(spec);
  const test_support::TempFile file(phaseone_fixtures::write_iiq(spec, raw), ".IIQ");
  IdentifiedDng iiq(file.path());
  ASSERT_TRUE(iiq.opened());
  ASSERT_EQ(iiq->load_raw, c.loader);
  ASSERT_TRUE(iiq.load(iiq->load_raw));
  ASSERT_EQ(iiq->error_code, 0);
  EXPECT_EQ(visible(iiq), phaseone_fixtures::expected_visible(spec, raw));
  if (c.coding != IiqCoding::kRaw) {
    EXPECT_EQ(iiq->levels.maximum, 0xFFFC - c.black);
    EXPECT_EQ(iiq->levels.black, 0);
  }
}

TEST_P(KitIiqFiles, CutInsideTheirDataFailToLoad) {
  const IiqCase& c = GetParam();
  const IiqSpec spec = spec_of(c);
  loader_tests::expect_cut_kit_file_fails(
      phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec)), ".IIQ");
}

const IiqCase kIiqCases[] = {
    {"PlainFormat0", IiqCoding::kRaw, 0, ByteOrder::little, 84, load_phase_one_raw},
    {"KeyedFormat1MM",
     IiqCoding::kRaw,
     1,
     ByteOrder::big,
     84,
     load_phase_one_raw,
     {0x1234, 0xBEEF}},
    {"KeyedFormat2OddWidth",
     IiqCoding::kRaw,
     2,
     ByteOrder::little,
     83,
     load_phase_one_raw,
     {0, 0x00FF}},
    {"CFormat3", IiqCoding::kCompressed, 3, ByteOrder::little, 84, load_phase_one_compressed_raw},
    {"CFormat4MMOddWidth",
     IiqCoding::kCompressed,
     4,
     ByteOrder::big,
     83,
     load_phase_one_compressed_raw,
     {},
     300},
    {"CFormat8Unshifted",
     IiqCoding::kCompressed,
     8,
     ByteOrder::little,
     85,
     load_phase_one_compressed_raw,
     {},
     0,
     true,
     true},
    {"SFormat6", IiqCoding::kSCoded, 6, ByteOrder::little, 84, load_phase_one_compressed2_raw},
    {"SFormat7MMOddWidth",
     IiqCoding::kSCoded,
     7,
     ByteOrder::big,
     83,
     load_phase_one_compressed2_raw,
     {},
     1000,
     true},
    {"SFormat9Split",
     IiqCoding::kSCoded,
     9,
     ByteOrder::little,
     86,
     load_phase_one_compressed2_raw,
     {},
     0,
     true,
     true},
};

INSTANTIATE_TEST_SUITE_P(Encodings, KitIiqFiles, ::testing::ValuesIn(kIiqCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Small samples of format 5 go through the square-law curve; the predictor keeps the stored
// value, so the samples after them decode unchanged.
TEST(PhaseOneCompressedLoader, Format5CurvesSmallSamples) {
  IiqSpec spec;
  spec.coding = IiqCoding::kCompressed;
  spec.format = 5;
  std::vector<uint16_t> raw = phaseone_fixtures::iiq_samples(spec);
  const size_t first = size_t(spec.top_margin) * size_t(spec.raw_width) + size_t(spec.left_margin);
  raw[first] = 16;
  raw[first + 1] = 255;
  raw[first + 2] = 256;
  const test_support::TempFile file(phaseone_fixtures::write_iiq(spec, raw), ".IIQ");
  IdentifiedDng iiq(file.path());
  ASSERT_TRUE(iiq.opened());
  ASSERT_TRUE(iiq.load(iiq->load_raw));
  ASSERT_EQ(iiq->error_code, 0);
  const std::vector<uint16_t> out = visible(iiq);
  EXPECT_EQ(out[0], 64 << 2);
  EXPECT_EQ(out[1], 65532);  // 16383 shifted up
  EXPECT_EQ(out[2], 256 << 2);
  EXPECT_EQ(out, phaseone_fixtures::expected_visible(spec, raw));
}

// A model marked achromatic keeps a black level of 255 after a compressed load.
TEST(PhaseOneCompressedLoader, AchromaticBacksKeepTheirBlack) {
  IiqSpec spec;
  spec.model = "ACHROMATIC+";
  const test_support::TempFile file(
      phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec)), ".IIQ");
  IdentifiedDng iiq(file.path());
  ASSERT_TRUE(iiq.opened());
  ASSERT_TRUE(iiq.load(iiq->load_raw));
  EXPECT_EQ(iiq->levels.black, 255);
}

// Strip tables forged after writing, with bytes of another kind after the raw data: each case
// moves the start of one row (worked out from the table as written and the raw data's length)
// and names the error the load must end with.
struct ForgedStrip {
  std::string name;
  IiqCoding coding;
  int32_t format;
  uint64_t row;
  uint32_t (*start)(const std::vector<uint32_t>& strips, uint32_t data_length);
  int32_t error;
};

class ForgedStrips : public ::testing::TestWithParam<ForgedStrip> {};

TEST_P(ForgedStrips, FailTheLoad) {
  const ForgedStrip& c = GetParam();
  IiqSpec spec;
  spec.coding = c.coding;
  spec.format = c.format;
  spec.raw_height = 8;
  spec.top_margin = 0;
  spec.height = 8;
  std::vector<uint8_t> bytes =
      phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
  bytes.insert(bytes.end(), 1024, 0x5A);
  int64_t table = 0;
  uint32_t data_length = 0;
  {
    const test_support::TempFile whole(bytes, ".IIQ");
    IdentifiedDng iiq(whole.path());
    ASSERT_TRUE(iiq.opened());
    table = iiq->phase_one.phase_one_strip_offset;
    data_length = iiq->data_length;
  }
  const auto at = [&](uint64_t row) { return bytes.begin() + table + int64_t(4 * row); };
  std::vector<uint32_t> strips(size_t(spec.raw_height));
  for (uint64_t r = 0; r < strips.size(); ++r) {
    for (int b = 3; b >= 0; --b) strips[r] = strips[r] << 8 | at(r)[b];
  }
  const uint32_t start = c.start(strips, data_length);
  for (int b = 0; b < 4; ++b) at(c.row)[b] = uint8_t(start >> (8 * b));
  const test_support::TempFile forged(bytes, ".IIQ");
  IdentifiedDng iiq(forged.path());
  ASSERT_TRUE(iiq.opened());
  ASSERT_TRUE(iiq.load(iiq->load_raw));
  EXPECT_EQ(iiq->error_code, c.error);
}

const ForgedStrip kForgedStrips[] = {
    {"SRowEndingBeforeItStarts", IiqCoding::kSCoded, 7, 3,
     [](const std::vector<uint32_t>& s, uint32_t) { return s[2]; }, kPhaseOneStripError},
    // Row 3 keeps only its header word, so its codes run out.
    {"SRowOfOnlyItsHeader", IiqCoding::kSCoded, 7, 4,
     [](const std::vector<uint32_t>& s, uint32_t) { return s[3] + 4; },
     status_code(kLoaderDataError)},
    {"CRowStartingAfterTheRawData", IiqCoding::kCompressed, 3, 3,
     [](const std::vector<uint32_t>&, uint32_t n) { return n; }, kPhaseOneStripError},
    {"CRowRunningPastTheRawData", IiqCoding::kCompressed, 3, 7,
     [](const std::vector<uint32_t>&, uint32_t n) { return n - 4; }, status_code(kLoaderDataError)},
};

INSTANTIATE_TEST_SUITE_P(Rows, ForgedStrips, ::testing::ValuesIn(kForgedStrips),
                         [](const auto& param_info) { return param_info.param.name; });

// The encoders against bytes worked out by hand from the format: a C row of one group (lengths
// 8 and 9 after their codes) in both word orders, and an S row with base shift 1, two extra
// bits, lengths 2 and 4 (its odd differences shifted up by two), and two 14-bit tail samples.
TEST(PhaseOneKitEncoders, WriteTheFormatsBytes) {
  const uint16_t c_row[8] = {100, 200, 101, 201, 102, 202, 103, 203};
  EXPECT_EQ(phaseone_fixtures::c_row(c_row, 8, ByteOrder::little),
            (std::vector<uint8_t>{0x80, 0xC7, 0xC7, 0x47, 0x20, 0x40, 0x40, 0x80, 0, 0, 0, 0x20}));
  EXPECT_EQ(phaseone_fixtures::c_row(c_row, 8, ByteOrder::big),
            (std::vector<uint8_t>{0x47, 0xC7, 0xC7, 0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0, 0, 0}));
  const uint16_t s_row[10] = {3, 5, 4, 6, 2, 7, 5, 8, 1000, 2000};
  EXPECT_EQ(phaseone_fixtures::s_row(s_row, 10, 1),
            (std::vector<uint8_t>{0x9D, 0x31, 0x01, 0x00, 0xFA, 0x40, 0x33, 0x64, 0x00, 0x00, 0xD0,
                                  0x07}));
}

}  // namespace
