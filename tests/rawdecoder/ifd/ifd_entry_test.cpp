#include "rawdecoder/ifd/ifd_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;

// One IFD entry at position 0 (value field = 20), then filler bytes up to position 40.
std::vector<uint8_t> entry_bytes(ByteOrder order, uint16_t type, uint32_t count) {
  std::vector<uint8_t> bytes(40, 0xEE);
  auto put = [&](size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (order == ByteOrder::little ? i : width - 1 - i);
      bytes[at + i] = static_cast<uint8_t>(value >> shift);
    }
  };
  put(0, 0x0102, 2);
  put(2, type, 2);
  put(4, count, 4);
  put(8, 20, 4);
  return bytes;
}

class EntryRead : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(EntryRead, TakesTwelveBytesInTheReadersOrder) {
  const int16_t order = tiff_test::record_order(GetParam());
  const std::vector<uint8_t> bytes = entry_bytes(GetParam(), kTiffShort, 3);
  ByteReader directory(bytes.data(), bytes.size(), order);
  const IfdEntry entry = read_ifd_entry(directory, 100);
  EXPECT_EQ(entry.tag, 0x0102u);
  EXPECT_EQ(entry.type, kTiffShort);
  EXPECT_EQ(entry.count, 3u);
  EXPECT_EQ(entry.position, 100);
  EXPECT_EQ(directory.position(), 12u) << "the next entry follows";
  EXPECT_EQ(entry.value_reader(order).u32(), 20u) << "the value field keeps its file bytes";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, EntryRead,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

// An entry cut by the end of the directory's bytes reads zeroes for the missing part.
TEST(EntryRead, CutEntryReadsZeroes) {
  const std::vector<uint8_t> bytes = entry_bytes(ByteOrder::big, kTiffLong, 7);
  ByteReader directory(bytes.data(), 6, kByteOrderMotorola);
  const IfdEntry entry = read_ifd_entry(directory, 0);
  EXPECT_EQ(entry.tag, 0x0102u);
  EXPECT_EQ(entry.type, kTiffLong);
  EXPECT_EQ(entry.count, 0u);
  EXPECT_EQ(entry.value_reader(kByteOrderMotorola).u32(), 0u);
  EXPECT_TRUE(directory.overrun());
}

TEST(RotationToOrientation, MapsAnglesAndSmallCodes) {
  const std::pair<int32_t, uint16_t> cases[] =
      {
          {0, 1},    {90, 6}, {180, 3}, {270, 8},   {360, 1}, {450, 6}, {-90, 8},
          {-180, 3}, {1, 2},  {2, 4},   {3, 3},     {4, 5},   {5, 8},   {6, 6},
          {7, 7},    {8, 1},  {45, 1},  {65537, 2},  // taken as a 16-bit value: code 1
      };
  for (const auto& [degrees, orientation] : cases) {
    EXPECT_EQ(rotation_to_orientation(degrees), orientation) << degrees;
  }
}

TEST(TiffTypeSize, FollowsTheFieldTypes) {
  const uint32_t expected[] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 1, 1};
  for (uint32_t type = 0; type < std::size(expected); ++type) {
    EXPECT_EQ(tiff_type_size(type), expected[type]) << type;
  }
  EXPECT_EQ(tiff_type_size(0xFFFF), 1u);
}

}  // namespace
