/*
 * Compares the output of the five curve file writers with literal bytes; the two longer formats
 * are checked by their size and at chosen offsets.
 */
#include "tests/support/curve_file_writer.h"

#include <gtest/gtest.h>

namespace test_support {
namespace {

// Pinned bytes, so that a fault shared by a writer and a reader shows.
TEST(CurveFileWriter, WritesTheFormatsByteForByte) {
  EXPECT_EQ(big_endian_words({1, -1, 258}),
            (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFF, 0x01, 0x02}));
  // The second record has flag 1, so its six header bytes end the file.
  EXPECT_EQ(own_tone_curve_file("n", {{2, {{1, 0x0203}, {0xFFFF, 4}}}, {1, {}, 1}}),
            (std::vector<uint8_t>{'K', 'C', 'R', 'V', 1, 0, 0,    0,    2, 0, 1, 0, 'n', 2, 0, 0, 0,
                                  2,   0,   1,   0,   3, 2, 0xFF, 0xFF, 4, 0, 1, 0, 1,   0, 0, 0}));
  std::vector<uint8_t> leaf = leaf_tone_curve_file(false, {{"ab", "7", 1}});
  // A 52-byte header and one byte of data.
  ASSERT_EQ(leaf.size(), 53u);
  EXPECT_EQ(std::string(leaf.begin(), leaf.begin() + 4), "PKTS");
  EXPECT_EQ(leaf[8], 'a');
  EXPECT_EQ(leaf[10], 0);
  // Bytes 48 to 51 state a length of 1 + 1 = 2, though a single byte follows.
  EXPECT_EQ((std::vector<uint8_t>(leaf.begin() + 48, leaf.end())),
            (std::vector<uint8_t>{0, 0, 0, 2, '7'}));
  // The count reads 9 with one point present.
  EXPECT_EQ(
      fcrv_file(true, {{0x01020304, 5}}, 9),
      (std::vector<uint8_t>{'I', 'I', 0, 0, 0, 0, 9, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> atf =
      transfer_function_file({0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1000});
  ASSERT_EQ(atf.size(), 114u);
  EXPECT_EQ((std::vector<uint8_t>(atf.begin(), atf.begin() + 6)),
            (std::vector<uint8_t>{0, 4, 0, 0, 0xFF, 0xFF}));
  // The thirteenth level lies at 2 + 12 * 2 = 26, and 1000 is 0x03E8.
  EXPECT_EQ(atf[26], 0x03);
  EXPECT_EQ(atf[27], 0xE8);
}

}  // namespace
}  // namespace test_support
