#include "rawdecoder/ifd/ifd_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using tiff_test::RecordOnBytes;

// One IFD entry at position 0 (value field = 20), then data bytes up to position 40.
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

struct HeaderCase {
  uint16_t type;
  uint32_t count;
  int64_t base;
  int64_t expected_position;  // where the stream is left: the value field or the data
};

class EntryHeader : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(EntryHeader, LeavesTheStreamAtTheData) {
  const HeaderCase cases[] = {
      {3, 2, 0, 8},   // two SHORTs fit in the value field
      {3, 3, 0, 20},  // six bytes lie at the offset
      {3, 3, 4, 24},  // ... counted from base
      {13, 4, 0, 8},  // an unknown type counts one byte per value
      {5, 1, 0, 20},  // a RATIONAL never fits
      {1, 4, 0, 8},   // four BYTEs fit
      {1, 5, 0, 20},
      {4, 2, 100, 40},  // data beyond the file: the stream is at its end, reads give zeroes
  };
  for (const HeaderCase& c : cases) {
    RecordOnBytes record(entry_bytes(GetParam(), c.type, c.count), GetParam());
    uint32_t tag = 0, type = 0, count = 0;
    int64_t next = 0;
    read_ifd_entry_header(c.base, record.info(), &tag, &type, &count, &next);
    EXPECT_EQ(tag, 0x0102u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(next, 12);
    EXPECT_EQ(stream_tell(record.info()->ifp), c.expected_position)
        << "type " << c.type << " count " << c.count << " base " << c.base;
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, EntryHeader,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

TEST(TiffFloat, AssemblesDoublesAndFloatsInTheRecordsOrder) {
  const std::vector<uint8_t> one_double = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  RecordOnBytes big(one_double, ByteOrder::big);
  EXPECT_EQ(read_tiff_float(big.info(), kTiffDouble), 1.0);
  RecordOnBytes little(one_double, ByteOrder::little);
  EXPECT_NE(read_tiff_float(little.info(), kTiffDouble), 1.0);

  RecordOnBytes single({0x00, 0x00, 0xC0, 0x3F}, ByteOrder::little);
  EXPECT_EQ(read_tiff_float(single.info(), kTiffFloat), 1.5);
  // A RATIONAL handed over is read as a float, not as a fraction.
  RecordOnBytes rational({0x3F, 0xC0, 0x00, 0x00, 0, 0, 0, 1}, ByteOrder::big);
  EXPECT_EQ(read_tiff_float(rational.info(), kTiffRational), 1.5);
  // Past the end of the file the value is 0.
  RecordOnBytes empty({}, ByteOrder::big);
  EXPECT_EQ(read_tiff_float(empty.info(), kTiffDouble), 0.0);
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
