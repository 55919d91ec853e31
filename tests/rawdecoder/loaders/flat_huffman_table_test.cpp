/*
 * Checks the flat Huffman table: entry 0 holds the longest code length n, and the 2^n entries
 * after it, indexed by an n-bit prefix, pack length << 8 | symbol.
 */
#include "rawdecoder/loaders/flat_huffman_table.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/huffman_code_tables.h"

namespace {

using test_support::code_table;

TEST(FlatTable, EntriesCoverEveryPrefix) {
  const auto table = make_huffman_table(code_table({0, 2, 1}, {7, 9, 4}));
  ASSERT_TRUE(table);
  EXPECT_EQ(table[0], 3);
  // Each 2-bit code fills 2^(3-2) = 2 entries; prefixes 101 to 111 match no code and stay 0.
  const uint16_t expected[] = {2 << 8 | 7, 2 << 8 | 7, 2 << 8 | 9, 2 << 8 | 9, 3 << 8 | 4, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table[1 + i], expected[i]) << i;
}

TEST(FlatTable, LongestCodeSixteenHas65537Entries) {
  std::vector<uint8_t> counts(16, 0);
  counts[0] = 1;
  counts[15] = 1;
  const auto table = make_huffman_table(code_table(counts, {3, 5}));
  ASSERT_TRUE(table);
  EXPECT_EQ(table[0], 16);
  EXPECT_EQ(table[1], 1 << 8 | 3);
  // The 1-bit code takes entries 1 to 32768, half the table, so the 16-bit code follows directly.
  EXPECT_EQ(table[32769], 16 << 8 | 5);
  EXPECT_EQ(table[65536], 0);
}

TEST(FlatTable, OversubscribedCountsStayInsideTheTable) {
  std::vector<uint8_t> counts(16, 0);
  counts[1] = 9;  // nine 2-bit codes do not fit in four slots
  const auto table = make_huffman_table(code_table(counts, std::vector<uint8_t>(9, 1)));
  ASSERT_TRUE(table);
  EXPECT_EQ(table[0], 2);
  // Entry 4 is the last slot 2 bits can index.
  EXPECT_EQ(table[4], 2 << 8 | 1);
  const auto empty = make_huffman_table(code_table({}, {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty[0], 0);
}

}  // namespace
