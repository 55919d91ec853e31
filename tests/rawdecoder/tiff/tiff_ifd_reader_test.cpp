/*
 * Exercises the TIFF directory reader on small files built in memory, each test once per byte
 * order. A test lays out IFDs with TiffBuilder, wraps the bytes in RecordOnBytes and reads either
 * one IFD, which returns the offset of the next, or a whole chain. Every IFD read appends an entry
 * to the record's fixed-size list, so the tests look at the list's count and contents. Many cases
 * probe the limits that keep damaged or looping files from running on: entries per IFD, IFDs per
 * record, nesting depth and bytes copied.
 */
#include "rawdecoder/tiff/tiff_ifd_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

class TiffIfdReader : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(TiffIfdReader, ReadsEntriesInTheRecordsByteOrderAndReturnsTheNextOffset) {
  TiffBuilder tiff(GetParam());
  TiffIfd& first = tiff.add_ifd();
  // 70000 does not fit in 16 bits, so the width is right only if the entry is read by its declared
  // 32-bit type; the length beside it is a 16-bit entry.
  first.set(TiffTag::kImageWidth, TiffType::u32, {70000});
  first.set(TiffTag::kImageLength, TiffType::u16, {3000});
  TiffIfd& second = first.add_next();
  second.set(TiffTag::kImageWidth, TiffType::u16, {160});
  RecordOnBytes record(tiff);

  const int64_t next = record.read_first_ifd();
  ASSERT_EQ(record.info()->ifd_count, 1);
  EXPECT_EQ(record.ifd(0).width, 70000);
  EXPECT_EQ(record.ifd(0).height, 3000);
  EXPECT_EQ(record.ifd(0).subfile_type, kTiffSubfileMainImage);
  ASSERT_NE(next, 0);
  EXPECT_EQ(read_tiff_ifd(0, next, record.info()), 0);
  EXPECT_EQ(record.ifd(1).width, 160);
}

TEST_P(TiffIfdReader, AnIfdWithoutEntriesReturnsTheOffsetAfterItsCount) {
  TiffBuilder tiff(GetParam());
  TiffIfd& empty = tiff.add_ifd();
  empty.claim_next_offset(0x1234);
  RecordOnBytes record(tiff);
  EXPECT_EQ(record.read_first_ifd(), 0x1234);
  EXPECT_EQ(record.info()->ifd_count, 1);
}

TEST_P(TiffIfdReader, TooManyEntriesLeaveAnEmptyRecordAndEndTheChain) {
  for (uint16_t claimed : {uint16_t{513}, uint16_t{0xFFFF}}) {
    TiffBuilder tiff(GetParam());
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set(TiffTag::kImageWidth, TiffType::u16, {10});
    ifd.claim_entry_count(claimed);
    // Gives the IFD a real successor, so the returned 0 shows that the chain was cut off and not
    // merely that nothing followed.
    ifd.add_next();
    RecordOnBytes record(tiff);
    EXPECT_EQ(record.read_first_ifd(), 0);
    ASSERT_EQ(record.info()->ifd_count, 1);
    EXPECT_EQ(record.ifd(0).subfile_type, kTiffSubfileMainImage);
    EXPECT_EQ(record.ifd(0).width, 0);
  }
}

TEST_P(TiffIfdReader, TheTwelfthIfdIsNotReadButStillClearsThePanasonicMark) {
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set(0x0100, TiffType::u16, {10});
  RecordOnBytes record(tiff);
  // Reading one IFD at a time does not remember earlier offsets, so the same IFD adds a new entry
  // on each call until the list is full.
  for (int i = 0; i < kMaxTiffIfdRecords; ++i) record.read_first_ifd();
  EXPECT_EQ(record.info()->ifd_count, kMaxTiffIfdRecords);
  // Set only once the list is full, so just the refused call that follows can have cleared it.
  record.info()->panasonic.is_panasonic_raw = true;
  EXPECT_EQ(record.read_first_ifd(), 0);
  EXPECT_EQ(record.info()->ifd_count, kMaxTiffIfdRecords);
  EXPECT_FALSE(record.info()->panasonic.is_panasonic_raw);
}

TEST_P(TiffIfdReader, APositionBeforeTheFileReadsTheIfdAtPositionZero) {
  // An IFD of one ImageWidth entry at position 0.
  std::vector<uint8_t> bytes = {1, 0, 0x00, 0x01, 3, 0, 1, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0};
  if (GetParam() == ByteOrder::big) {
    bytes = {0, 1, 0x01, 0x00, 0, 3, 0, 0, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0};
  }
  RecordOnBytes record(bytes, GetParam());
  // -100 + 40 = -60 lies before the first byte, and the read falls back to position 0, where the
  // 18 bytes hold a count, one entry and a next offset of 0.
  EXPECT_EQ(read_tiff_ifd(-100, 40, record.info()), 0);
  EXPECT_EQ(record.ifd(0).width, 42);
}

TEST_P(TiffIfdReader, AChainThatLoopsIsReadOnce) {
  TiffBuilder tiff(GetParam());
  TiffIfd& first = tiff.add_ifd();
  first.set(TiffTag::kImageWidth, TiffType::u16, {1});
  TiffIfd& second = first.add_next();
  second.set(TiffTag::kImageWidth, TiffType::u16, {2});
  second.link_next(first);
  RecordOnBytes record(tiff);
  // The chain reader stops when it meets an offset it has already read, so the link from the
  // second IFD back to the first adds no third entry.
  read_tiff_ifd_chain(0, record.first_ifd_offset(), record.info());
  ASSERT_EQ(record.info()->ifd_count, 2);
  EXPECT_EQ(record.ifd(1).width, 2);

  // Read one call at a time, a self-loop only ends when the record list is full.
  TiffBuilder self(GetParam());
  TiffIfd& only = self.add_ifd();
  only.set(TiffTag::kImageWidth, TiffType::u16, {5});
  only.link_next(only);
  RecordOnBytes again(self);
  int64_t offset = again.first_ifd_offset();
  int calls = 0;
  // Each call returns the IFD's own offset until the list is full; the one extra call is refused
  // and returns 0. The cap of 100 only keeps a failing reader from hanging the test.
  while (offset != 0 && calls < 100) {
    offset = read_tiff_ifd(0, offset, again.info());
    ++calls;
  }
  EXPECT_EQ(calls, kMaxTiffIfdRecords + 1);
  EXPECT_EQ(again.info()->ifd_count, kMaxTiffIfdRecords);
}

TEST_P(TiffIfdReader, SubIfdsAreReadWithTheirChainsBeforeTheNextEntry) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd0 = tiff.add_ifd();
  TiffIfd& sub1 = ifd0.add_sub_ifd();
  sub1.set(TiffTag::kImageWidth, TiffType::u16, {11});
  sub1.add_next().set(0x0100, TiffType::u16, {12});
  TiffIfd& sub2 = ifd0.add_sub_ifd();
  sub2.set(TiffTag::kImageWidth, TiffType::u16, {21});
  // Three more IFDs are added to the list before this entry is reached. The offset must still go
  // to entry 0, so the reader has to keep hold of its own IFD's entry rather than use the latest
  // one.
  ifd0.set(TiffTag::kJpegInterchangeFormat, TiffType::u32, {99});  // after the SubIFDs entry
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  ASSERT_EQ(record.info()->ifd_count, 4);
  EXPECT_EQ(record.ifd(0).jpeg_offset, 99);
  EXPECT_EQ(record.ifd(1).width, 11);
  EXPECT_EQ(record.ifd(2).width, 12);
  EXPECT_EQ(record.ifd(3).width, 21);
}

TEST_P(TiffIfdReader, NestingStopsAtItsLimit) {
  TiffBuilder tiff(GetParam());
  TiffIfd* ifd = &tiff.add_ifd();
  // Builds kMaxTiffIfdRecords IFDs, each inside the one before, enough to fill the list; a count
  // of kMaxIfdNesting therefore shows that the depth limit stopped the reader.
  for (int level = 1; level < kMaxTiffIfdRecords; ++level) {
    ifd->set(TiffTag::kImageWidth, TiffType::u16, {level});
    ifd = &ifd->add_sub_ifd();
  }
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->ifd_count, kMaxIfdNesting);

  // A sub-IFD that points back at its parent nests until the limit, then stops.
  TiffBuilder looping(GetParam());
  TiffIfd& parent = looping.add_ifd();
  parent.set_offsets(TiffTag::kSubIfds, TiffType::u32, {parent.ref()});
  RecordOnBytes loop(looping);
  loop.read_first_ifd();
  EXPECT_EQ(loop.info()->ifd_count, kMaxIfdNesting);
}

TEST_P(TiffIfdReader, TruncatedIfdKeepsWhatItHolds) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kImageWidth, TiffType::u16, {640});
  ifd.set(TiffTag::kImageLength, TiffType::u16, {480});
  ifd.set_ascii(TiffTag::kMake, "A maker name long enough to lie outside the entry");
  std::vector<uint8_t> bytes = tiff.bytes();
  // Bytes 4 to 7 of the header hold the first IFD's offset in the file's byte order, which places
  // the cut exactly. The width entry survives whole, while the length entry, the maker entry and
  // the next offset are lost, so they read as 0, empty and 0.
  const uint32_t first = load_u32(bytes.data() + 4, tiff_test::record_order(GetParam()));
  bytes.resize(first + 2 + 12 + 6);  // the count, the first entry and half of the second
  RecordOnBytes record(bytes, GetParam());
  EXPECT_EQ(record.read_first_ifd(), 0);
  EXPECT_EQ(record.ifd(0).width, 640);
  EXPECT_EQ(record.ifd(0).height, 0);
  EXPECT_STREQ(record.info()->metadata.make, "");
}

TEST_P(TiffIfdReader, EntriesNamingOneBlockOverAndOverStopBeingCopied) {
  constexpr uint32_t kBlockAt = 0x10000, kBlockSize = 100000;
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  // Sorted by tag, the XMP and ImageWidth entries would come ahead of the IPTC ones, and the XMP
  // block would be copied before the allowance was used up.
  ifd.keep_entry_order();
  ifd.add_payload(std::vector<uint8_t>(kBlockSize, 'x'), kBlockAt);
  // The 400 entries name 400 * 100000 = 40 million bytes in a file of under 200 thousand, so
  // copying each one would cost far more than the file's size.
  for (int i = 0; i < 400; ++i) ifd.add_raw(TiffTag::kIptcNaa, 7, kBlockSize, kBlockAt);  // IPTC
  ifd.add_raw(TiffTag::kXmpPacket, 7, kBlockSize, kBlockAt);                                // XMP
  // The value 777 sits in the entry itself and needs no block, so it is still read after copying
  // has stopped.
  ifd.add_raw(TiffTag::kImageWidth, 4, 1, 777);                                              // ImageWidth
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  // After about twice the file's size no block is copied; small values are still read.
  EXPECT_EQ(record.info()->metadata.iptc_data_length, kBlockSize);
  EXPECT_EQ(record.info()->metadata.xmp_data, nullptr);
  EXPECT_EQ(record.info()->metadata.xmp_data_length, 0u);
  EXPECT_EQ(record.ifd(0).width, 777);
}

TEST_P(TiffIfdReader, GarbageEndsCleanly) {
  // The fixed seed makes every run use the same bytes, so a failure can be repeated. Files are 64
  // to 2111 bytes long and the chain starts anywhere inside them.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(64 + random() % 2048);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    RecordOnBytes record(bytes, GetParam());
    read_tiff_ifd_chain(0, random() % bytes.size(), record.info());
    EXPECT_LE(record.info()->ifd_count, kMaxTiffIfdRecords);
  }
}

// Whether the Software tag's converter mark survives the end of the IFD.
TEST_P(TiffIfdReader, ConvertedFileMarkIsSettledAtTheEndOfEachIfd) {
  struct Case {
    const char* software;  // nullptr: no Software entry
    uint16_t photometric;
    uint16_t compression;
    bool dng;
    uint32_t filters;
    bool expected;
  };
  // The first five rows keep the software text and change one condition at a time: either of two
  // photometric values, a DNG or an already decided filter pattern removes the mark. Compression
  // 32946 sets it with no Software entry, and the names match in any letter case.
  const Case cases[] = {
      {"dcraw v9.28", 2, 1, false, kFiltersUndecided, true},
      {"dcraw v9.28", 32803, 1, false, kFiltersUndecided, false},
      {"dcraw v9.28", 34892, 1, false, kFiltersUndecided, false},
      {"dcraw v9.28", 2, 1, true, kFiltersUndecided, false},
      {"dcraw v9.28", 2, 1, false, kFiltersDefaultBayer, false},
      {nullptr, 2, 32946, false, kFiltersUndecided, true},
      {nullptr, 2, 1, false, kFiltersUndecided, false},
      {"Digital Photo Pro 4.2", 2, 1, false, kFiltersUndecided, true},
      {"DIGITAL PHOTO PRO", 2, 1, false, kFiltersUndecided, true},
      {"AdObE Photoshop", 2, 1, false, kFiltersUndecided, true},
      {"Bibble 5", 2, 1, false, kFiltersUndecided, true},
      {"UFRaw", 2, 1, false, kFiltersUndecided, true},
      {"Firmware 1.0", 2, 1, false, kFiltersUndecided, false},
  };
  for (const Case& c : cases) {
    TiffBuilder tiff(GetParam());
    TiffIfd& ifd = tiff.add_ifd();
    if (c.software) ifd.set_ascii(TiffTag::kSoftware, c.software);
    ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {c.photometric});
    ifd.set(TiffTag::kCompression, TiffType::u16, {c.compression});
    RecordOnBytes record(tiff);
    // The DNG flag and the filters are put in the record before the read, because the mark is
    // settled against them when the IFD ends.
    record.info()->dng.is_dng = c.dng;
    record.info()->filters = c.filters;
    record.read_first_ifd();
    EXPECT_EQ(record.info()->tiff_software_not_raw, c.expected)
        << (c.software ? c.software : "(none)") << " photometric " << c.photometric;
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TiffIfdReader,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
