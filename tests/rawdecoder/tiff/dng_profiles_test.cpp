/*
 * Checks where the colour profiles, pre-profile matrices and private data of a DNG file end up in
 * the image record. The parameterised tests build a small TIFF in memory, read its first IFD
 * through RecordOnBytes and then inspect the record; they run once for each byte order. The last
 * test needs no file: it hands the first bytes of a private-data block straight to
 * locate_dng_private_data and compares the kind, base, offset and byte order that come back.
 */
#include "rawdecoder/tiff/dng_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::bytes_of;
using tiff_test::mark_dng;
using tiff_test::RecordOnBytes;
using tiff_test::srgb_profile_bytes;

// Numerators run upwards from -4, so nine values over 4 go from -1 to 1 in steps of a quarter,
// with 0 in the middle. Signs and order both show in the result, and quarters and halves are exact
// in a float.
std::vector<test_support::SRational> matrix_values(int count, int32_t denominator = 4) {
  std::vector<test_support::SRational> values;
  for (int i = 0; i < count; ++i) values.push_back({i - 4, denominator});
  return values;
}

class DngProfileTags : public ::testing::TestWithParam<ByteOrder> {};

// The as-shot profile belongs in slot 2, and slot 1 must stay empty when the file has no current
// profile. The stored raw bytes are compared as well as the parsed handle, since the record keeps
// both.
TEST_P(DngProfileTags, AsShotProfileGoesToTheSecondSlot) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  mark_dng(ifd);
  // One copy: a saved profile's header carries the time it was made.
  const std::vector<uint8_t> expected = srgb_profile_bytes();
  ifd.set_bytes(TiffTag::kAsShotIccProfile, TiffType::undefined, expected);
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const _QVImageInfo* info = record.info();
  EXPECT_EQ(info->colour.embedded_icc_profile1, nullptr);
  ASSERT_NE(info->colour.embedded_icc_profile2, nullptr);
  EXPECT_EQ(std::memcmp(info->colour.embedded_icc_profile_data2, expected.data(), expected.size()),
            0);
}

// The file carries both profiles, but with a Sinar make the current one must not reach slot 1. The
// as-shot profile is still kept in slot 2.
TEST_P(DngProfileTags, SinarFilesKeepOnlyTheAsShotProfile) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Sinar AG");
  ifd.set_bytes(TiffTag::kCurrentIccProfile, TiffType::undefined, srgb_profile_bytes());
  ifd.set_bytes(TiffTag::kAsShotIccProfile, TiffType::undefined, srgb_profile_bytes());
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->colour.embedded_icc_profile1, nullptr);
  EXPECT_NE(record.info()->colour.embedded_icc_profile2, nullptr);
}

TEST_P(DngProfileTags, AnUnverifiedAsShotProfileLeavesTheSlotEmpty) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  std::vector<uint8_t> broken = srgb_profile_bytes();
  // The signature sits at byte 36 of the ICC header. Overwriting these four bytes leaves the
  // length as it was, so the profile is turned down for its content and not for being cut short.
  // Neither the handle nor the raw data may remain afterwards.
  std::memset(broken.data() + 36, 'x', 4);  // the 'acsp' signature
  ifd.set_bytes(TiffTag::kAsShotIccProfile, TiffType::undefined, broken);
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->colour.embedded_icc_profile2, nullptr);
  EXPECT_EQ(record.info()->colour.embedded_icc_profile_data2, nullptr);
}

TEST_P(DngProfileTags, PreProfileMatricesOfNineSignedRationals) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  // The two matrices use different denominators so that swapped slots would show: element 0 is
  // -4/4 = -1 for the as-shot matrix and -4/2 = -2 for the current one. As with the profiles, the
  // as-shot matrix goes to number 2.
  ifd.set_srationals(TiffTag::kAsShotPreProfileMatrix, matrix_values(9));
  ifd.set_srationals(TiffTag::kCurrentPreProfileMatrix, matrix_values(9, 2));
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const float* as_shot = record.info()->colour.embedded_pre_profile_matrix2;
  const float* current = record.info()->colour.embedded_pre_profile_matrix1;
  ASSERT_NE(as_shot, nullptr);
  ASSERT_NE(current, nullptr);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(as_shot[i], (i - 4) / 4.0f);
    EXPECT_EQ(current[i], (i - 4) / 2.0f);
  }
}

TEST_P(DngProfileTags, OtherPreProfileMatricesAreIgnored) {
  // Each round breaks one condition: unsigned instead of signed rationals, twelve values instead
  // of nine, or one zero denominator among nine. A single bad element drops the whole matrix. The
  // file and record are built anew each time, so no round sees what another stored.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    TiffBuilder tiff(GetParam());
    TiffIfd& ifd = tiff.add_ifd();
    if (variant == 0)
      ifd.set_rationals(TiffTag::kAsShotPreProfileMatrix, std::vector<test_support::URational>(9, {1, 2}));
    if (variant == 1) ifd.set_srationals(TiffTag::kAsShotPreProfileMatrix, matrix_values(12));
    if (variant == 2) {
      std::vector<test_support::SRational> values = matrix_values(9);
      values[4].den = 0;  // an element without a value
      ifd.set_srationals(TiffTag::kAsShotPreProfileMatrix, values);
    }
    RecordOnBytes record(tiff);
    record.read_first_ifd();
    EXPECT_EQ(record.info()->colour.embedded_pre_profile_matrix2, nullptr);
  }
}

// "Adobe" "MakN" private data: count, the source file's byte order, its offset of the maker
// note there, then the note: one Canon maker-note entry with the camera's model identifier.
std::vector<uint8_t> canon_private_data(uint32_t source_offset, uint32_t model_id) {
  // The count of 24 covers what follows it: 2 bytes of order mark, 4 of source offset and 18 of
  // note. The note starts 20 bytes into the block.
  std::vector<uint8_t> data = {'A', 'd', 'o', 'b', 'e', 0,  'M', 'a',
                               'k', 'N', 0,   0,   0,   24, 'I', 'I'};
  // The source offset is written highest byte first even though the mark before it says II. 70000
  // becomes 00 01 11 70.
  for (int shift = 24; shift >= 0; shift -= 8)
    data.push_back(static_cast<uint8_t>(source_offset >> shift));
  // The note is a little-endian IFD in both test runs, as its II mark says: a 2-byte entry count,
  // one 12-byte entry and a 4-byte zero for the next IFD. The model identifier fits the entry's
  // value field, lowest byte first, so 0x80000270 is stored as 70 02 00 80.
  const uint8_t note[] = {1,
                          0,  // one entry
                          0x10,
                          0,
                          4,
                          0,
                          1,
                          0,
                          0,
                          0,  // 0x0010 LONG 1
                          static_cast<uint8_t>(model_id),
                          static_cast<uint8_t>(model_id >> 8),
                          static_cast<uint8_t>(model_id >> 16),
                          static_cast<uint8_t>(model_id >> 24),
                          0,
                          0,
                          0,
                          0};
  data.insert(data.end(), std::begin(note), std::end(note));
  return data;
}

// Only BYTE private data is looked into.
TEST_P(DngProfileTags, CanonMakerNoteOfTheSourceFileIsReadWithItsOwnOffsets) {
  // The same block is stored under two field types. As BYTE it yields the model identifier; as
  // UNDEFINED it must leave the field at 0.
  for (auto [type, model_id] :
       {std::pair{TiffType::u8, 0x80000270u}, std::pair{TiffType::undefined, 0u}}) {
    TiffBuilder tiff(GetParam());
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set_ascii(TiffTag::kMake, "Canon");
    mark_dng(ifd);
    ifd.set_bytes(TiffTag::kDngPrivateData, type, canon_private_data(70000, 0x80000270));
    RecordOnBytes record(tiff);
    record.read_first_ifd();
    EXPECT_EQ(record.info()->canon.canon_model_id, model_id);
  }
}

TEST_P(DngProfileTags, SonyPrivateDataIsAnIfd) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "SONY");
  ifd.set_ascii(TiffTag::kModel, "ILCE-7M3");
  // The private-data entry points at a child IFD, which is read as the record's second one. No
  // DNGVersion is set, so the DNG tag record must stay null.
  TiffIfd& private_ifd = ifd.add_child(TiffTag::kDngPrivateData, TiffType::u32);
  private_ifd.set(TiffTag::kImageWidth, TiffType::u32, {6048});
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  // This has to stop the test on failure, because the next line looks at IFD 1.
  ASSERT_EQ(record.info()->ifd_count, 2);
  EXPECT_EQ(record.ifd(1).width, 6048);
  EXPECT_EQ(record.info()->dng.dng_img_data, nullptr);
}

// The block header is read where the entry points: the frame and the balance it gives reach
// the record, and no IFD is read there.
TEST_P(DngProfileTags, TheDslrA100PointsAtItsBlockHeaderInstead) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "SONY");
  ifd.set_ascii(TiffTag::kModel, "DSLR-A100");
  minolta_fixtures::MrwSpec header;
  // The raw frame is 8 pixels larger than the image both ways, 3880 against 3872 and 2600 against
  // 2592. Half of that on each side gives the trims of 4 expected below.
  header.raw_width = 3880;
  header.raw_height = 2600;
  header.width = 3872;
  header.height = 2592;
  ifd.set_offsets(TiffTag::kDngPrivateData, TiffType::u32,
                  {ifd.add_payload(minolta_fixtures::mrw_header(header, false))});
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->ifd_count, 1);
  EXPECT_EQ(record.info()->geometry.raw_width, 3880);
  EXPECT_EQ(record.info()->geometry.raw_height, 2600);
  EXPECT_EQ(record.info()->geometry.left_trim, 4);
  EXPECT_EQ(record.info()->geometry.top_trim, 4);
  EXPECT_FLOAT_EQ(record.info()->colour.camera_blue, 0.75f);
  // The record must still carry the file's own byte order after the block has been read, or later
  // entries would be misread.
  EXPECT_EQ(record.info()->order, tiff_test::record_order(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DngProfileTags,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

// The base and the entry offset add up to the position, 12 + 4988 = 5000. The PENTAX and RICOH
// layouts keep that pair and the caller's byte order, while the Adobe blocks set their own.
TEST(DngPrivateData, WhereEachLayoutLeads) {
  const int64_t position = 5000, ifd_base = 12;
  const uint32_t entry_offset = 4988;
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    const char* make;
    PrivateDataTarget expected;
  };
  // The lengths are given explicitly because the text holds zero bytes, at which a plain C string
  // would end.
  std::vector<uint8_t> leaf = bytes_of(std::string_view("Adobe\0Leaf\0\0\0\x40MM", 16));
  // After the II mark come the bytes 00 00 01 00, read highest first as a source offset of 256.
  // The note starts at 5000 + 20 = 5020, so the base is 5020 - 256 = 4764, and offsets written for
  // the source file work unchanged. The order must be Intel although the caller passes Motorola.
  // Cut to 18 bytes, the block ends inside the offset and leads nowhere.
  std::vector<uint8_t> makn = bytes_of(std::string_view("Adobe\0MakN\0\0\0\x40II\0\0\x01\x00", 20));
  const Case cases[] = {
      {"Pentax maker note",
       bytes_of("PENTAX \0"),
       "",
       {PrivateDataKind::kPentaxMakerNote, ifd_base, entry_offset, kByteOrderMotorola}},
      {"Ricoh maker note",
       bytes_of("RICOH\0"),
       "",
       {PrivateDataKind::kPentaxMakerNote, ifd_base, entry_offset, kByteOrderMotorola}},
      {"Leaf metadata ten bytes after the mark",
       leaf,
       "Leaf",
       {PrivateDataKind::kLeafMetadata, 0, position + 16 + 10, kByteOrderMotorola}},
      {"Canon maker note",
       makn,
       "Canon",
       {PrivateDataKind::kCanonMakerNote, position + 20 - 256, 256, kByteOrderIntel}},
      {"Samsung maker note",
       makn,
       "SAMSUNG",
       {PrivateDataKind::kPentaxSamsungMakerNote, position + 20 - 256, 256, kByteOrderIntel}},
      {"Asahi maker note",
       makn,
       "Asahi Optical",
       {PrivateDataKind::kPentaxSamsungMakerNote, position + 20 - 256, 256, kByteOrderIntel}},
      {"Maker note of another make", makn, "NIKON", {}},
      {"Another Adobe block",
       bytes_of(std::string_view("Adobe\0Abcd\0\0\0\x40II", 16)),
       "Canon",
       {}},
      {"A maker-note block cut short",
       std::vector<uint8_t>(makn.begin(), makn.begin() + 18),
       "Canon",
       {}},
      {"Unknown data", bytes_of("Nothing we know"), "Canon", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PrivateDataTarget target = locate_dng_private_data(
        c.head, position, ifd_base, entry_offset, kByteOrderMotorola, c.make);
    EXPECT_EQ(target.kind, c.expected.kind);
    // Without a known layout there is nothing to read, so the base, offset and order are not
    // compared.
    if (c.expected.kind == PrivateDataKind::kNone) continue;
    EXPECT_EQ(target.base, c.expected.base);
    EXPECT_EQ(target.offset, c.expected.offset);
    EXPECT_EQ(target.order, c.expected.order);
  }
}

}  // namespace
