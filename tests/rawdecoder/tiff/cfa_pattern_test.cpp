/*
 * Checks how colour filter array patterns turn into the record's packed filters value and its
 * number of colours. Each test writes a pattern tag into a one-IFD file, reads that IFD and
 * compares the record, in both byte orders. Besides small repeating patterns it covers the 6x6
 * X-Trans layout, which is stored as a table, and an empty pattern.
 */
#include "rawdecoder/tiff/cfa_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

class CfaPattern : public ::testing::TestWithParam<ByteOrder> {};

// Each position takes two bits of filters, lowest bits first, and the pattern repeats to fill 32
// bits. Codes 0, 1, 1, 2 give 0 + 4 + 16 + 128 = 0x94 per byte; 5, 3, 4, 1 become planes 0, 1, 2,
// 3 and give 0xE4.
TEST_P(CfaPattern, PatternsBecomeFiltersAndColors) {
  struct Case {
    std::vector<uint8_t> codes;
    uint32_t filters;
    int colors;
  };
  const Case cases[] = {
      {{0, 1, 1, 2}, 0x94949494, 3},
      {{1, 0, 2, 1}, 0x61616161, 3},
      {{2, 1, 1, 0}, 0x16161616, 3},
      {{5, 3, 4, 1}, 0xE4E4E4E4, 4},  // cyan, magenta, yellow, green: planes 5, 3, 4, 1
      {{3, 4, 5, 3}, 0x24242424, 3},  // cyan, magenta, yellow
      // Six codes: only four planes can be named; the others count as plane 0.
      {{0, 1, 2, 3, 4, 5, 0, 1}, 0x40E440E4, 6},
      // A 9-byte pattern repeats with its own length (read at the offset).
      {{0, 1, 2, 0, 1, 2, 0, 1, 2}, 0x24924924, 3},
      // Codes count modulo 32: 32 and 0 are one colour.
      {{0, 32, 1, 2}, 0x90909090, 3},
  };
  for (const Case& c : cases) {
    TiffBuilder tiff(GetParam());
    tiff.add_ifd().set_bytes(0x828E, TiffType::u8, c.codes);
    RecordOnBytes record(tiff);
    record.read_first_ifd();
    EXPECT_EQ(record.info()->filters, c.filters) << std::hex << c.filters;
    EXPECT_EQ(record.info()->colors, c.colors);
  }
}

TEST_P(CfaPattern, SixBySixPatternIsXTrans) {
  std::vector<uint8_t> layout(36);
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<uint8_t>((i * 7) % 3);
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_bytes(TiffTag::kKodakCfaPattern, TiffType::u8, layout);
  // On its own this pattern would give 0x94949494; after an X-Trans layout it must change nothing.
  ifd.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  ifd.keep_entry_order();  // the Bayer pattern after the X-Trans one
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->filters, kFiltersXTrans);
  EXPECT_EQ(record.info()->colors, 3);
  EXPECT_TRUE(record.info()->fuji.is_fuji_xtrans);
  EXPECT_EQ(std::memcmp(record.info()->xtrans, layout.data(), layout.size()), 0);
  // The table is filled row by row, so row 1, column 0 is byte 6.
  EXPECT_EQ(record.info()->xtrans[1][0], (6 * 7) % 3);
}

// With a count of 0 the filters stay undecided, although two codes were written.
TEST_P(CfaPattern, EmptyPatternChangesNothing) {
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set_bytes(0x828E, TiffType::u8, std::vector<uint8_t>{0, 1}).claim_count(0);
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->filters, kFiltersUndecided);
  EXPECT_EQ(record.info()->colors, 3);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, CfaPattern,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
