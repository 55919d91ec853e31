// Maker notes and EXIF IFDs whose counts, offsets and sizes lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using namespace makernote_test;

// The two tests that loop over this list damage all its entries in one note; a tag that is not
// listed gets no cover from them.
constexpr uint16_t kCanonTags[] = {0x0001, 0x0002, 0x0004, 0x0007, 0x0009, 0x000C,
                                   0x000D, 0x0010, 0x0029, 0x0095, 0x0099, 0x00A4,
                                   0x00E0, 0x4001, 0x4015, 0x4016, 0x4018, 0x4021};

TEST(HostileCanonNote, CountsOfZeroReadNoText) {
  CanonNoteFile file;
  // Type 2 is text. The value field holds four blanks, so a reader that overlooked the zero count
  // would bring back blanks or follow 0x20202020 as an offset.
  for (uint16_t tag : kCanonTags) file.note().add_raw(tag, 2, 0, 0x20202020);
  auto record = file.read("Canon PowerShot G9");
  EXPECT_EQ(record->info()->metadata.firmware, nullptr);
  EXPECT_EQ(record->info()->metadata.artist, nullptr);
  EXPECT_STREQ(record->info()->metadata.lens_name_str, "");
}

TEST(HostileCanonNote, OffsetsPastTheFileReadZeroes) {
  CanonNoteFile file;
  // Type 4 is a 32-bit value, so 0xFFFFFFFF of them need about 16 GiB; in 32-bit arithmetic that
  // size would wrap to 0xFFFFFFFC.
  for (uint16_t tag : kCanonTags) file.note().add_raw(tag, 4, 0xFFFFFFFF, 0xFFFFFF00);
  auto record = file.read("Canon PowerShot G9");
  const _QVImageInfo& i = *record->info();
  EXPECT_EQ(i.geometry.raw_width, 0);
  // Text with a huge count but no bytes behind it becomes an empty string, whereas the zero count
  // in the test above leaves the pointer null.
  EXPECT_STREQ(i.metadata.firmware, "");
  EXPECT_EQ(i.canon.sraw_mul[1], 0);
  // Zero levels make no multipliers: every preset stays absent, never infinite.
  for (float value : {i.colour.camera_red, i.colour.camera_blue, i.colour.auto_red,
                      i.colour.daylight_red, i.colour.custom_blue}) {
    EXPECT_EQ(value, 0.0f);
  }
}

TEST(HostileCanonNote, ADirectoryClaimingMoreEntriesThanTheFileHolds) {
  CanonNoteFile file;
  file.note().set(0x0010, TiffType::u32, {0x80000406});
  // One real entry comes before 65,534 that are merely claimed; its model number must survive
  // whatever the reader makes of the bytes after it.
  file.note().claim_entry_count(0xFFFF);
  EXPECT_EQ(file.read()->info()->canon.canon_model_id, 0x80000406u);
}

TEST(HostileCanonNote, CustomFunctionGroupsEndWithTheirBlock) {
  // Four thousand million groups of no functions, and functions claiming huge value counts.
  CanonNoteFile groups;
  // Word 1 is the number of groups, and each group opens with three words, the third being its
  // number of functions. Just two empty groups are present, so the loop has to end with the block
  // and not with the count.
  groups.note().set(0x0099, TiffType::u32, {0, 0xFFFFFFFF, 1, 0, 0, 2, 0, 0});
  EXPECT_EQ(groups.read()->info()->canon.canon_highlight_priority_mode, 0);
  CanonNoteFile functions;
  // The one group claims 0xFFFFFFFF functions, and its first function claims 0xFFFFFFFF values
  // though a single word is left. Four times that count wraps to 0xFFFFFFFC in 32 bits, which
  // would act as a step backwards.
  functions.note().set(0x0099, TiffType::u32, {0, 1, 1, 0, 0xFFFFFFFF, 1, 0xFFFFFFFF, 0x0203});
  EXPECT_EQ(functions.read()->info()->canon.canon_highlight_priority_mode, 0);
  CanonNoteFile huge_count;
  // Here the entry's own count lies as well, so it cannot tell where the block ends.
  huge_count.note()
      .set(0x0099, TiffType::u32, {0, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF})
      .claim_count(0xFFFFFFFF);
  EXPECT_EQ(huge_count.read()->info()->canon.canon_highlight_priority_mode, 0);
}

TEST(HostileCanonNote, MultipleExposureSizeTestDoesNotWrap) {
  // Four times 0x40000000 entries is 2^32, which a 32-bit product would take for 0.
  CanonNoteFile file;
  // The block's first word is 0, the very value a wrapped product would have, so the two would
  // agree by accident.
  file.note().set(0x4021, TiffType::u32, {0, 1}).claim_count(0x40000000);
  EXPECT_FALSE(file.read()->info()->canon.canon_multiple_exposure_enabled);
}

TEST(HostileCanonNote, NegativeBasesReadZeroes) {
  CanonNoteFile file;
  file.note().set(0x0010, TiffType::u32, {0x80000406});
  file.note().set_ascii(0x0009, "Jane Doe");
  RecordOnBytes record(file.bytes(), ByteOrder::little);
  // Base plus offset is 108 - 100 = 8, so the directory itself lies inside the file. The model
  // number sits within its entry and is read, while the artist's text is reached through an offset
  // from the base.
  read_canon_maker_note(-100, 108, kByteOrderIntel, record.info());
  EXPECT_EQ(record.info()->canon.canon_model_id, 0x80000406u);
  EXPECT_STREQ(record.info()->metadata.artist, "");  // its text would lie before the file
  // This directory would start at -992. No expectation follows; it is enough that the call
  // returns.
  read_canon_maker_note(-1000, 8, kByteOrderIntel, record.info());
}

TEST(HostileExifIfd, CountsAndOffsetsThatLie) {
  TiffBuilder tiff;
  TiffIfd& exif = tiff.add_ifd();
  exif.set_ascii(TiffTag::kCameraOwnerName, "Owner").claim_count(0xFFFFFFFF);
  exif.set_ascii(TiffTag::kLensModel, "Lens model").claim_offset(0xFFFFFFF0);
  exif.set_ascii(TiffTag::kDateTimeOriginal, "2020").claim_count(0);
  exif.set_ascii(TiffTag::kSubSecTimeOriginal, "12").claim_count(0);
  // The length is given because the text has NULs inside: eight bytes of character code, then five
  // of comment. Without it the string would end after "ASCII".
  const std::string text("ASCII\0\0\0Hello", 13);
  exif.set_bytes(TiffTag::kUserComment, TiffType::undefined, std::vector<uint8_t>(text.begin(), text.end()))
      .claim_count(0xFFFFFFFF);
  // Offset 0xFFFFFFFC plus 8 bytes passes 2^32; in 32-bit arithmetic the end would wrap to 4, back
  // inside the file.
  exif.set_bytes(TiffTag::kExifCfaPattern, TiffType::undefined, std::vector<uint8_t>(8, 2)).claim_offset(0xFFFFFFFC);
  exif.set_rationals(TiffTag::kFNumber, {{1, 0}});
  exif.claim_entry_count(0xFFFF);
  auto record = read_first_ifd_as_exif(tiff);
  const _QVImageInfo& i = *record->info();
  EXPECT_STREQ(i.metadata.camera_owner_name, "Owner");  // the text the file holds
  EXPECT_EQ(i.metadata.lens_model, nullptr);            // an empty text is no lens model
  EXPECT_STREQ(i.metadata.date_time_org, "");
  EXPECT_EQ(i.metadata.timestamp, 0);
  EXPECT_STREQ(i.metadata.user_comment, "Hello");
  EXPECT_EQ(i.metadata.aperture[1], 0u);  // no aperture from a zero denominator
}

TEST(HostileExifIfd, AnIfdPastTheFileReadsNothing) {
  TiffBuilder tiff;
  tiff.add_ifd().set(0x0112, TiffType::u16, {6});
  RecordOnBytes record(tiff);
  const _QVImageInfo before = *record.info();
  read_exif_ifd(0, 0xFFFFFFF0, record.info());
  // Half of INT64_MAX plus the offset still fits in 64 bits, so the sum is a huge position and not
  // a signed overflow. Comparing the whole record afterwards catches a write to a field that no
  // list of expectations would name.
  read_exif_ifd(INT64_MAX / 2, 0xFFFFFFF0, record.info());
  EXPECT_EQ(std::memcmp(&before, record.info(), sizeof before), 0);
}

// A file that cannot be opened gives an empty vector, which the size check in the caller then
// skips.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every hostile sample, read from its header's first IFD as an EXIF IFD and as a Canon note in
// both byte orders: nothing may crash, hang or read outside the file.
TEST(HostileSamples, ReadAsExifIfdsAndCanonNotes) {
  OR_REQUIRE_SAMPLE(folder, "hostile");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::vector<uint8_t> bytes = file_bytes(entry.path());
    // The first IFD's offset is loaded from bytes 4 to 7, so a shorter file has none to load.
    if (bytes.size() < 8) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const ByteOrder order = bytes[0] == 'I' ? ByteOrder::little : ByteOrder::big;
    const uint32_t first = load_u32(bytes.data() + 4, tiff_test::record_order(order));
    // Besides the header's own offset, reading starts at the header itself, right after it and in
    // the middle of the file, where arbitrary bytes pass for a directory.
    for (uint32_t offset : {first, 0u, 8u, static_cast<uint32_t>(bytes.size() / 2)}) {
      // Each read gets a new record, so fields filled from one position cannot affect the next.
      RecordOnBytes exif(bytes, order);
      copy_text(exif.info()->metadata.make, "Canon");
      read_exif_ifd(0, offset, exif.info());
      for (int16_t note_order : {kByteOrderIntel, kByteOrderMotorola}) {
        RecordOnBytes note(bytes, order);
        copy_text(note.info()->metadata.make, "Canon");
        read_canon_maker_note(0, offset, note_order, note.info());
      }
    }
  }
  // Without this an empty folder would pass with nothing tested.
  EXPECT_GT(files, 0);
}

}  // namespace
