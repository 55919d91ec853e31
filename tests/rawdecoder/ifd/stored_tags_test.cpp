#include "rawdecoder/ifd/stored_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using tiff_test::RecordOnBytes;

// An entry of `type` whose value field holds the bytes 01 02 03 04.
IfdEntry entry_of_type(uint16_t type) {
  IfdEntry entry{};
  entry.tag = tag_number(TiffTag::kImageWidth);
  entry.type = type;
  entry.count = 1;
  const uint8_t value[4] = {1, 2, 3, 4};
  std::memcpy(entry.value, value, sizeof value);
  return entry;
}

TEST(StoredInteger, ReadsTheValueFieldAsTheTableSays) {
  const struct {
    StoredValue value;
    uint16_t type;
    uint32_t expected;  // in big-endian order
  } cases[] = {
      {StoredValue::kShort, kTiffLong, 0x0102},
      {StoredValue::kLong, kTiffShort, 0x01020304},
      {StoredValue::kShortOrLong, kTiffLong, 0x01020304},
      {StoredValue::kShortOrLong, kTiffShort, 0x0102},
      {StoredValue::kShortOrLong, kTiffByte, 0x0102},
      {StoredValue::kLongUnlessShort, kTiffShort, 0x0102},
      {StoredValue::kLongUnlessShort, kTiffByte, 0x01020304},
      {StoredValue::kFirstByte, kTiffShort, 0x01},
  };
  RecordOnBytes record(std::vector<uint8_t>(16, 0), ByteOrder::big);
  const IfdPass pass(record.info(), 0, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(stored_integer(pass, entry_of_type(c.type), c.value), c.expected)
        << "form " << static_cast<int>(c.value) << " type " << c.type;
  }
}

struct Stored {
  uint16_t narrow;
  uint32_t pair[2];
  _TIFFSRational signed_ratio;
};

constexpr StoredTag<Stored> kTable[] = {
    {TiffTag::kImageWidth, &Stored::narrow, StoredValue::kLong},
    {TiffTag::kExposureTime, &Stored::pair},
    {TiffTag::kBaselineExposure, &Stored::signed_ratio},
};

// Pairs are read at the entry's offset: two 32-bit words, the second cut by the end of the file.
TEST(StoreListedTag, StoresIntoTheListedFieldOnly) {
  RecordOnBytes record({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0}, ByteOrder::big);
  const IfdPass pass(record.info(), 0, nullptr);
  Stored stored{};
  IfdEntry entry = entry_of_type(kTiffLong);
  EXPECT_TRUE(store_listed_tag<Stored>(pass, entry, kTable, &stored));
  EXPECT_EQ(stored.narrow, 0x0304) << "narrowed to the field";

  entry.value[0] = entry.value[1] = entry.value[2] = 0;
  entry.value[3] = 4;  // offset 4
  entry.tag = tag_number(TiffTag::kBaselineExposure);
  EXPECT_TRUE(store_listed_tag<Stored>(pass, entry, kTable, &stored));
  EXPECT_EQ(stored.signed_ratio.numerator, -2);
  EXPECT_EQ(stored.signed_ratio.denominator, 0) << "past the end of the file";

  entry.tag = tag_number(TiffTag::kExposureTime);
  EXPECT_TRUE(store_listed_tag<Stored>(pass, entry, kTable, &stored));
  EXPECT_EQ(stored.pair[0], 0xFFFFFFFEu);
  EXPECT_EQ(stored.pair[1], 0u);

  entry.tag = tag_number(TiffTag::kImageLength);
  EXPECT_FALSE(store_listed_tag<Stored>(pass, entry, kTable, &stored));
  EXPECT_EQ(stored.narrow, 0x0304);
  EXPECT_EQ(stored.pair[0], 0xFFFFFFFEu);
  EXPECT_EQ(stored.signed_ratio.numerator, -2);
  EXPECT_TRUE(lists_tag<Stored>(kTable, TiffTag::kExposureTime));
  EXPECT_FALSE(lists_tag<Stored>(kTable, TiffTag::kImageLength));
}

}  // namespace
