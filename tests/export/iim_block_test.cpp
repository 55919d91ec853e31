/*
 * Checks that IIM data sets survive being written to a block and parsed back, and that parsing a
 * damaged block keeps the sets before the damage.
 */
#include "export/iim_block.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

TEST(IimBlock, SerialisesAndParsesStandardAndExtendedLengths) {
  const std::vector<IimDataSet> sets = {
      {1, 90, {0x1B, 0x25, 0x47}},
      {2, 25, {'R', 'e', 'd'}},
      {2, 120, std::vector<uint8_t>(40000, 'x')},
      {2, 5, {}},
  };
  const std::vector<uint8_t> block = serializeIimBlock(sets);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
            bytes({0x1C, 1, 90, 0, 3, 0x1B, 0x25, 0x47}));
  // 40000 bytes: the extended form with a four-byte length.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 16, block.begin() + 25),
            bytes({0x1C, 2, 120, 0x80, 0x04, 0, 0, 0x9C, 0x40}));
  EXPECT_EQ(parseIimBlock(block), sets);
}

TEST(IimBlock, UntrustedLengthsEndTheBlockWithoutReadingPastIt) {
  const std::vector<uint8_t> good = {0x1C, 2, 25, 0, 2, 'o', 'k'};
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  };
  // Each tail follows one good set, which must be the only one returned. 0x7FFF, for example,
  // announces 32767 bytes where one is left.
  const Case cases[] = {
      {"zero padding after the data sets", {0, 0, 0, 0, 0, 0}},
      {"a length past the end", {0x1C, 2, 25, 0x7F, 0xFF, 'x'}},
      {"an extended length past the end", {0x1C, 2, 25, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"an extended length of eight bytes", {0x1C, 2, 25, 0x80, 0x08, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"an extended length without its bytes", {0x1C, 2, 25, 0x80, 0x02, 0}},
      {"an extended length of no bytes", {0x1C, 2, 25, 0x80, 0x00}},
      {"a header cut short", {0x1C, 2, 25, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = good;
    block.insert(block.end(), c.tail.begin(), c.tail.end());
    const std::vector<IimDataSet> sets = parseIimBlock(block);
    ASSERT_EQ(sets.size(), 1u) << c.what;
    EXPECT_EQ(sets[0].data, bytes({'o', 'k'})) << c.what;
  }
  // Without the 0x1C marker at the start there is no set at all.
  EXPECT_TRUE(parseIimBlock(bytes({'8', 'B', 'I', 'M'})).empty());
}

}  // namespace
