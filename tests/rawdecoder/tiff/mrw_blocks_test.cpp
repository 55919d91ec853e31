#include "rawdecoder/tiff/mrw_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

class MrwBlockTag : public ::testing::TestWithParam<ByteOrder> {};

// Tag 0x7250 reads the header where it points: its TIFF block is walked into the IFD list after
// the IFD that points at it, the data start after the header, and the file's byte order is back
// for the entries that follow.
TEST_P(MrwBlockTag, WalksTheTiffBlockAndPlacesTheData) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  minolta_fixtures::MrwSpec spec;
  spec.order = GetParam() == ByteOrder::little ? 'M' : 'I';
  const std::vector<uint8_t> header = minolta_fixtures::mrw_header(spec);
  ifd.set_offsets(TiffTag::kMinoltaBlock, TiffType::u32, {ifd.add_payload(header)});
  ifd.set(TiffTag::kOrientation, TiffType::u16, {6});
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const _QVImageInfo* info = record.info();
  ASSERT_EQ(info->ifd_count, 2);
  EXPECT_STREQ(info->metadata.model, spec.model.c_str());
  EXPECT_EQ(info->geometry.raw_width, spec.raw_width);
  EXPECT_EQ(info->order, tiff_test::record_order(GetParam()));
  EXPECT_EQ(info->metadata.orientation, 6);
  const std::vector<uint8_t>& file = record.bytes();
  const auto at = std::search(file.begin(), file.end(), header.begin(), header.end());
  ASSERT_NE(at, file.end());
  EXPECT_EQ(info->data_offset, (at - file.begin()) + int64_t(header.size()));
}

// One IFD reads one header: a second 0x7250 entry, as a hostile file may repeat it hundreds of
// times, is passed over.
TEST_P(MrwBlockTag, AnIfdReadsOneHeader) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  minolta_fixtures::MrwSpec first, second;
  first.model = "DiMAGE A1";
  second.model = "DiMAGE A2";
  const uint32_t second_at = 2048;
  ifd.add_payload(minolta_fixtures::mrw_header(second), second_at);
  ifd.set_offsets(TiffTag::kMinoltaBlock, TiffType::u32,
                  {ifd.add_payload(minolta_fixtures::mrw_header(first))});
  ifd.add_raw(TiffTag::kMinoltaBlock, 4, 1, second_at);
  ifd.keep_entry_order();
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_STREQ(record.info()->metadata.model, "DiMAGE A1");
  EXPECT_EQ(record.info()->ifd_count, 2);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MrwBlockTag,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
