#include "export/metadata_tiff.h"

#include <gtest/gtest.h>

#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST(MetadataTiff, WritesLittleEndianDirectoriesThatReadBack) {
  MetadataTiff tiff;
  const uint32_t resolution[] = {300, 1};
  const uint16_t orientation[] = {1};
  const int32_t bias[] = {-1, 3};
  const uint32_t latitude[] = {48, 1, 51, 1, 3050, 100};
  const uint8_t version[] = {'0', '1', '0', '0'};
  tiff.primary = {tiffShortEntry(0x0112, orientation), tiffRationalEntry(0x011A, resolution),
                  tiffAsciiEntry(0x010F, std::string_view("Maker"))};
  tiff.exif = {tiffSrationalEntry(0x9204, bias)};
  tiff.gps = {tiffRationalEntry(2, latitude), tiffAsciiEntry(1, std::string_view("N"))};
  tiff.interop = {tiffBytesEntry(2, kMetadataTiffUndefined, version)};
  tiff.strip = {1, 2, 3};

  const std::vector<uint8_t> bytes = writeMetadataTiff(tiff);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}));
  // The strip closes the stream.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t>{1, 2, 3}));

  const std::optional<MetadataTiff> read = readMetadataTiff(bytes);
  ASSERT_TRUE(read);
  // Sorted by tag, with the strip's two fields added.
  ASSERT_EQ(read->primary.size(), 5u);
  EXPECT_EQ(read->primary[0], tiff.primary[2]);
  EXPECT_EQ(read->primary[1].tag, 273);
  EXPECT_EQ(le32(read->primary[1].value, 0), bytes.size() - 3);
  EXPECT_EQ(read->primary[2], tiff.primary[0]);
  EXPECT_EQ(read->primary[3].tag, 279);
  EXPECT_EQ(le32(read->primary[3].value, 0), 3u);
  EXPECT_EQ(read->primary[4], tiff.primary[1]);
  EXPECT_EQ(read->exif, tiff.exif);
  EXPECT_EQ(read->gps, (std::vector<MetadataTiffEntry>{tiff.gps[1], tiff.gps[0]}));
  EXPECT_EQ(read->interop, tiff.interop);
}

TEST(MetadataTiff, ReadsBigEndianValuesIntoLittleEndianOrder) {
  TiffBuilder builder(ByteOrder::big);
  TiffIfd& primary = builder.add_ifd();
  primary.set(0x0112, TiffType::u16, {0x1234});
  primary.exif_ifd().set_rationals(0x829A, {{1, 125}});
  primary.gps_ifd().set(5, TiffType::u8, {1});
  const std::optional<MetadataTiff> read = readMetadataTiff(builder.bytes());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->primary.size(), 1u);
  EXPECT_EQ(read->primary[0].value, (std::vector<uint8_t>{0x34, 0x12}));
  ASSERT_EQ(read->exif.size(), 1u);
  EXPECT_EQ(read->exif[0].value, (std::vector<uint8_t>{1, 0, 0, 0, 125, 0, 0, 0}));
  ASSERT_EQ(read->gps.size(), 1u);
  EXPECT_EQ(read->gps[0].value, (std::vector<uint8_t>{1}));
}

TEST(MetadataTiff, HostileStreamsKeepOnlyWhatIsThere) {
  // Entries claiming more values than the stream holds, or values past its end, are left out.
  TiffBuilder lying;
  TiffIfd& primary = lying.add_ifd();
  primary.set_ascii(0x010F, "Maker");
  primary.set_ascii(0x0110, "Model name").claim_count(0x40000000);
  primary.set_ascii(0x0131, "Software").claim_offset(0xFFFFFF00);
  primary.add_raw(0x0132, 99, 1, 0);  // an unknown type
  // The EXIF pointer leads back to the primary directory.
  primary.add_raw(kExifIfdPointerTag, kMetadataTiffLong, 1, 8);
  const std::optional<MetadataTiff> read = readMetadataTiff(lying.bytes());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->primary.size(), 1u);
  EXPECT_EQ(read->primary[0].tag, 0x010F);
  EXPECT_TRUE(read->exif.empty());

  // A directory whose entry count runs past the end keeps the entries that are there.
  TiffBuilder cut;
  TiffIfd& counted = cut.add_ifd();
  counted.set(0x0112, TiffType::u16, {1});
  counted.claim_entry_count(5000);
  const std::optional<MetadataTiff> cut_read = readMetadataTiff(cut.bytes());
  ASSERT_TRUE(cut_read);
  EXPECT_EQ(cut_read->primary.size(), 1u);

  // A pointer field of the wrong shape is neither followed nor kept, and a caller's field of a
  // pointer tag does not stand in for the writer's pointer.
  MetadataTiff odd;
  const uint32_t five[] = {1, 2, 3, 4, 5};
  odd.primary = {tiffLongEntry(kExifIfdPointerTag, five),
                 tiffAsciiEntry(0x010F, std::string_view("M"))};
  const std::optional<MetadataTiff> odd_read = readMetadataTiff(writeMetadataTiff(odd));
  ASSERT_TRUE(odd_read);
  EXPECT_EQ(odd_read->primary, std::vector<MetadataTiffEntry>{odd.primary[1]});
  EXPECT_TRUE(odd_read->exif.empty());

  const std::vector<uint8_t> not_tiff[] = {
      {}, {'I', 'I', 42, 0}, {'I', 'I', 43, 0, 8, 0, 0, 0}, {'I', 'I', 42, 0, 200, 0, 0, 0}};
  for (const std::vector<uint8_t>& bytes : not_tiff) EXPECT_FALSE(readMetadataTiff(bytes));
}

}  // namespace
