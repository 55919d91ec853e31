/*
 * Tests a builder that lays out TIFF files, both well-formed ones and ones with deliberately false
 * fields. Each test describes IFDs, values, strips and payloads first, and then has the builder
 * turn them into bytes, where offsets are settled. Those bytes are compared with hand-written
 * ones, picked apart by the small readers below, or opened with libtiff as an independent judge.
 * Offsets in the expectations follow from TIFF's sizes: an 8-byte header, and for each IFD a
 * 2-byte count, 12 bytes an entry and a 4-byte link.
 */
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/kit_tests/libtiff_handle.h"

namespace test_support {
namespace {

// Builds the value from its most significant byte down, so a little-endian field is walked from
// its last byte to its first. Reading past the end throws through at().
uint64_t read_uint(const std::vector<uint8_t>& b, uint64_t at, int width, ByteOrder order) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    const uint8_t byte = b.at(at + (order == ByteOrder::little ? width - 1 - i : i));
    v = v << 8 | byte;
  }
  return v;
}

// Entry i of the IFD at `ifd`: tag, type, count, value field.
struct RawEntry {
  // The value is the raw four-byte field as one number. Short values sit at its start, so a
  // big-endian SHORT 0x1234 reads as 0x12340000 and a little-endian one as 0x1234.
  uint64_t tag, type, count, value;
};
// The index follows the written order, which is sorted by tag, not the order of the set calls. It
// is not checked against the IFD's entry count.
RawEntry entry_at(const std::vector<uint8_t>& b, uint64_t ifd, int i, ByteOrder order) {
  const uint64_t at = ifd + 2 + 12 * static_cast<uint64_t>(i);
  return {read_uint(b, at, 2, order), read_uint(b, at + 2, 2, order),
          read_uint(b, at + 4, 4, order), read_uint(b, at + 8, 4, order)};
}

// Width, length and bits per sample, with one strip of one byte: enough for libtiff to accept the
// directory.
void add_one_pixel_image(TiffIfd& ifd) {
  ifd.set(256, TiffType::u16, {1});
  ifd.set(257, TiffType::u16, {1});
  ifd.set(258, TiffType::u16, {8});
  ifd.set_strips({{0}});
}

TEST(TiffBuilder, WritesHeaderEntriesAndValuesByteForByte) {
  struct OrderCase {
    ByteOrder order;
    std::vector<uint8_t> expected;
  };
  // Three entries end the IFD at 8 + 2 + 36 + 4 = 50, or 0x32, where the RATIONAL 72/1 lies. It
  // needs 8 bytes and cannot stay in its entry.
  const OrderCase cases[] = {
      {ByteOrder::little,
       {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                          // header
        0x03, 0x00,                                                              // 3 entries
        0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // SHORT in line
        0x0F, 0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x00, 0x00,  // "AB" in line
        0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,  // RATIONAL at 50
        0x00, 0x00, 0x00, 0x00,                                                  // no next IFD
        0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {ByteOrder::big,
       {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x01, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
        0x41, 0x42, 0x00, 0x00, 0x01, 0x1A, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const OrderCase& c : cases) {
    TiffBuilder tiff(c.order);
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set_rationals(282, {{72, 1}});  // added out of order: written sorted by tag
    ifd.set(256, TiffType::u16, {7});
    ifd.set_ascii(271, "AB");
    EXPECT_EQ(tiff.bytes(), c.expected);
  }
}

class TiffBuilderReadBack : public ::testing::TestWithParam<ByteOrder> {};

// Private tags, one per type, that libtiff hands back as counted arrays.
constexpr uint32_t kTagBase = 65000;

// Builds one file with each kind of content and walks it with libtiff: first the main IFD, then
// its sub-IFD, EXIF and GPS directories, and last the second main IFD. Every move replaces
// libtiff's current directory, so the checks on one must be finished before the next is entered.
TEST_P(TiffBuilderReadBack, LibtiffReadsEveryTypeStripsAndNestedIfds) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(256, TiffType::u32, {4});
  ifd0.set(257, TiffType::u32, {3});
  ifd0.set(258, TiffType::u16, {8});
  ifd0.set(259, TiffType::u16, {1});
  ifd0.set(262, TiffType::u16, {1});
  ifd0.set(277, TiffType::u16, {1});
  ifd0.set(278, TiffType::u32, {2});
  ifd0.set_ascii(271, "Maker Of Tests");
  // The second strip is a byte short of the 4 that its single row would take. That does no harm,
  // since the strips are read raw and come back with their stored length.
  ifd0.set_strips({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11}});
  ifd0.set(kTagBase + 0, TiffType::u8, {1, 2, 255});
  ifd0.set(kTagBase + 1, TiffType::s8, {-1, 5});
  ifd0.set(kTagBase + 2, TiffType::u16, {1, 65535, 3});
  ifd0.set(kTagBase + 3, TiffType::s16, {-300});
  ifd0.set(kTagBase + 4, TiffType::u32, {70000, 4000000000});
  // The second value exceeds the range of a signed 32-bit integer, so a signed detour would show.
  ifd0.set(kTagBase + 5, TiffType::s32, {-70000});
  ifd0.set_rationals(kTagBase + 6, {{3, 4}, {5, 1}});
  ifd0.set_srationals(kTagBase + 7, {{-5, 2}});
  ifd0.set_floats(kTagBase + 8, {1.5f, -0.25f});
  ifd0.set_doubles(kTagBase + 9, {2.125});
  const std::vector<uint8_t> blob{0, 0xFF, 0x7F, 1, 2};
  ifd0.set_bytes(kTagBase + 10, TiffType::undefined, blob);

  TiffIfd& sub = ifd0.add_sub_ifd(TiffType::ifd);
  sub.set(256, TiffType::u16, {2});
  sub.set(257, TiffType::u16, {1});
  sub.set(258, TiffType::u16, {16});
  sub.set(277, TiffType::u16, {1});
  // One row of two 16-bit pixels, 4 bytes.
  sub.set_strips({{0xAB, 0xCD, 0xEF, 0x01}});

  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_ascii(36867, "2024:01:02 03:04:05");
  exif.set(34855, TiffType::u16, {400});
  TiffIfd& gps = ifd0.gps_ifd();
  gps.set(0, TiffType::u8, {2, 3, 0, 0});
  gps.set_ascii(1, "N");

  TiffIfd& ifd1 = tiff.add_ifd();
  add_one_pixel_image(ifd1);
  // Takes the place of the strip set by the helper: the read at the end expects a single byte, 42.
  ifd1.set_strips({{42}});

  const auto bytes = tiff.bytes();
  TempFile file(bytes, ".tif");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  TIFF* t = tif.get();

  uint32_t width = 0, height = 0;
  char* make = nullptr;
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_MAKE, &make), 1);
  EXPECT_EQ(width, 4u);
  EXPECT_EQ(height, 3u);
  EXPECT_STREQ(make, "Maker Of Tests");
  ASSERT_EQ(TIFFNumberOfStrips(t), 2u);
  std::vector<uint8_t> strip(16);
  ASSERT_EQ(TIFFReadRawStrip(t, 0, strip.data(), 16), 8);
  EXPECT_EQ(std::vector<uint8_t>(strip.begin(), strip.begin() + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(TIFFReadRawStrip(t, 1, strip.data(), 16), 3);
  EXPECT_EQ(std::vector<uint8_t>(strip.begin(), strip.begin() + 3),
            (std::vector<uint8_t>{9, 10, 11}));

  EXPECT_EQ(counted_field<uint8_t>(t, kTagBase + 0), (std::vector<uint8_t>{1, 2, 255}));
  EXPECT_EQ(counted_field<int8_t>(t, kTagBase + 1), (std::vector<int8_t>{-1, 5}));
  EXPECT_EQ(counted_field<uint16_t>(t, kTagBase + 2), (std::vector<uint16_t>{1, 65535, 3}));
  EXPECT_EQ(counted_field<int16_t>(t, kTagBase + 3), (std::vector<int16_t>{-300}));
  EXPECT_EQ(counted_field<uint32_t>(t, kTagBase + 4), (std::vector<uint32_t>{70000, 4000000000u}));
  EXPECT_EQ(counted_field<int32_t>(t, kTagBase + 5), (std::vector<int32_t>{-70000}));
  // libtiff hands rationals back as quotients: 3/4 becomes 0.75 and 5/1 becomes 5.
  EXPECT_EQ(counted_field<float>(t, kTagBase + 6), (std::vector<float>{0.75f, 5.0f}));
  EXPECT_EQ(counted_field<float>(t, kTagBase + 7), (std::vector<float>{-2.5f}));
  EXPECT_EQ(counted_field<float>(t, kTagBase + 8), (std::vector<float>{1.5f, -0.25f}));
  EXPECT_EQ(counted_field<double>(t, kTagBase + 9), (std::vector<double>{2.125}));
  EXPECT_EQ(counted_field<uint8_t>(t, kTagBase + 10), blob);

  uint16_t sub_count = 0;
  uint64_t* sub_offsets = nullptr;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_SUBIFD, &sub_count, &sub_offsets), 1);
  ASSERT_EQ(sub_count, 1);
  // Copied out, and the EXIF and GPS offsets fetched, before the directory changes: the array
  // belongs to the current directory and these tags can be looked up only there.
  const uint64_t sub_offset = sub_offsets[0];
  uint64_t exif_offset = 0, gps_offset = 0;
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_EXIFIFD, &exif_offset), 1);
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_GPSIFD, &gps_offset), 1);

  ASSERT_EQ(TIFFSetSubDirectory(t, sub_offset), 1);
  uint16_t bits = 0;
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits), 1);
  EXPECT_EQ(bits, 16);
  ASSERT_EQ(TIFFReadRawStrip(t, 0, strip.data(), 16), 4);
  EXPECT_EQ(std::vector<uint8_t>(strip.begin(), strip.begin() + 4),
            (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0x01}));

  ASSERT_EQ(TIFFReadEXIFDirectory(t, exif_offset), 1);
  char* taken = nullptr;
  EXPECT_EQ(TIFFGetField(t, EXIFTAG_DATETIMEORIGINAL, &taken), 1);
  EXPECT_STREQ(taken, "2024:01:02 03:04:05");
  uint16_t iso_count = 0;
  uint16_t* iso = nullptr;
  ASSERT_EQ(TIFFGetField(t, EXIFTAG_ISOSPEEDRATINGS, &iso_count, &iso), 1);
  ASSERT_EQ(iso_count, 1);
  EXPECT_EQ(iso[0], 400);

  ASSERT_EQ(TIFFReadGPSDirectory(t, gps_offset), 1);
  char* lat_ref = nullptr;
  ASSERT_EQ(TIFFGetField(t, GPSTAG_LATITUDEREF, &lat_ref), 1);
  EXPECT_STREQ(lat_ref, "N");

  // Returns from the GPS directory to the main chain, where index 1 is the second IFD.
  ASSERT_EQ(TIFFSetDirectory(t, 1), 1);
  EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(width, 1u);
  ASSERT_EQ(TIFFReadRawStrip(t, 0, strip.data(), 16), 1);
  EXPECT_EQ(strip[0], 42);
  // Only the linked main IFDs count; the sub-IFD, EXIF and GPS directories are reached by
  // pointers.
  EXPECT_EQ(TIFFNumberOfDirectories(t), 2);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, TiffBuilderReadBack,
                         ::testing::Values(ByteOrder::little, ByteOrder::big));

TEST(TiffBuilder, MakerNoteIfdUsesItsOwnBaseAndByteOrder) {
  TiffBuilder tiff(ByteOrder::little);
  TiffIfd& exif = tiff.add_ifd().exif_ifd();
  MakerNoteLayout layout;
  // Six bytes of signature, then an embedded big-endian TIFF header. Its IFD offset of 8, counted
  // from position 6, gives 14, just where the prefix ends and the note's IFD starts.
  layout.prefix = {'N', 'o', 't', 'e', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  layout.order = ByteOrder::big;
  layout.offsets_from = 6;  // offsets count from the embedded header
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  note.set(1, TiffType::u16, {0x1234});
  note.set(2, TiffType::u32, {1, 2});  // out of line: an offset relative to the header

  const auto bytes = tiff.bytes();
  // Header, IFD0 (1 entry) at 8, EXIF IFD (1 entry) at 26, the note right after it at 44.
  const RawEntry exif_pointer = entry_at(bytes, 8, 0, ByteOrder::little);
  EXPECT_EQ(exif_pointer.tag, 34665u);
  // In line as a LONG, the value field is itself the file offset, here 26.
  const uint64_t exif_at = exif_pointer.value;
  const RawEntry note_entry = entry_at(bytes, exif_at, 0, ByteOrder::little);
  EXPECT_EQ(note_entry.tag, 0x927Cu);
  EXPECT_EQ(note_entry.type, 7u);
  const uint64_t note_at = note_entry.value;
  // Prefix, a two-entry IFD in big-endian order, then the two LONGs.
  EXPECT_EQ(note_entry.count, 14u + 2 + 24 + 4 + 8);
  EXPECT_EQ(std::memcmp(bytes.data() + note_at, layout.prefix.data(), layout.prefix.size()), 0);
  const uint64_t note_ifd = note_at + 14;
  EXPECT_EQ(read_uint(bytes, note_ifd, 2, ByteOrder::big), 2u);
  const RawEntry first = entry_at(bytes, note_ifd, 0, ByteOrder::big);
  EXPECT_EQ(first.tag, 1u);
  // The big-endian SHORT fills the upper half of the field.
  EXPECT_EQ(first.value >> 16, 0x1234u);
  const RawEntry second = entry_at(bytes, note_ifd, 1, ByteOrder::big);
  // The LONGs start 14 + 2 + 24 + 4 = 44 bytes into the note, which is 38 from the embedded
  // header. Adding the base of 6 again below leads back to them.
  EXPECT_EQ(second.value, 14u - 6 + 2 + 24 + 4);
  EXPECT_EQ(read_uint(bytes, note_at + 6 + second.value, 4, ByteOrder::big), 1u);
  EXPECT_EQ(read_uint(bytes, note_at + 6 + second.value + 4, 4, ByteOrder::big), 2u);
  // The note's values lie inside its counted length and nothing follows them, so the file ends at
  // 44 + 52 = 96.
  EXPECT_EQ(bytes.size(), note_at + note_entry.count);
}

// Checks that false types, counts, offsets and links are written as given while the rest of the
// layout still follows the real content.
TEST(TiffBuilder, ClaimsWriteHostileValuesWhereTheTruthWouldGo) {
  TiffBuilder tiff(ByteOrder::big);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(256, TiffType::u16, {5}).claim_count(0x7FFFFFFF).claim_type(99);
  ifd0.set(300, TiffType::u32, {1, 2, 3}).claim_offset(0xFFFFFFF0);
  ifd0.add_raw(256, 4, 1, 77);  // a duplicate tag, kept as given
  ifd0.claim_entry_count(0xFFFF);
  TiffIfd& ifd1 = tiff.add_ifd();
  // The reference to the first IFD is used after a second one was added, so add_ifd must keep
  // earlier references valid.
  ifd1.link_next(ifd0);  // a loop back to the first IFD

  const auto b = tiff.bytes();
  const ByteOrder o = ByteOrder::big;
  // The claim changes only the count field; three entries are still written.
  EXPECT_EQ(read_uint(b, 8, 2, o), 0xFFFFu);
  const RawEntry e0 = entry_at(b, 8, 0, o);
  EXPECT_EQ(e0.tag, 256u);
  EXPECT_EQ(e0.type, 99u);
  EXPECT_EQ(e0.count, 0x7FFFFFFFu);
  // The value 5 is stored as the SHORT it was set as, not by the claimed type or count.
  EXPECT_EQ(e0.value, 0x00050000u);
  const RawEntry e1 = entry_at(b, 8, 1, o);
  // The duplicate keeps its place after the first entry with the same tag, which calls for a
  // stable sort.
  EXPECT_EQ(e1.tag, 256u);
  EXPECT_EQ(e1.value, 77u);
  const RawEntry e2 = entry_at(b, 8, 2, o);
  EXPECT_EQ(e2.tag, 300u);
  EXPECT_EQ(e2.count, 3u);
  EXPECT_EQ(e2.value, 0xFFFFFFF0u);
  // The link to the next IFD comes after the three real entries, 36 bytes, in spite of the claimed
  // 65535.
  const uint64_t ifd1_at = read_uint(b, 8 + 2 + 36, 4, o);
  EXPECT_EQ(ifd1_at, 8u + 2 + 36 + 4);  // the claimed-offset values take no room
  // This IFD has no entries, so its link comes right after the two-byte count and holds 8, the
  // first IFD's position.
  EXPECT_EQ(read_uint(b, ifd1_at + 2, 4, o), 8u);

  // The handlers are global to libtiff and are not put back, so later tests in the same process
  // also run without its messages.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  TiffBuilder loop(ByteOrder::little);
  TiffIfd& a = loop.add_ifd();
  add_one_pixel_image(a);
  TiffIfd& z = loop.add_ifd();
  add_one_pixel_image(z);
  z.link_next(a);
  TempFile file(loop.bytes(), ".tif");
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 2);  // libtiff stops at the loop
}

TEST(TiffBuilder, PayloadsAtChosenOffsetsAndPointersToThem) {
  TiffBuilder tiff(ByteOrder::little);
  const BlockRef header = tiff.add_payload({'C', 'R', 2, 0}, 8);  // a private header after TIFF's
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(256, TiffType::u16, {1});
  TiffIfd& raw = tiff.add_ifd();
  raw.set(256, TiffType::u16, {2});
  // The IFD has no position yet; its offset is filled in at byte 12 when the file is laid out.
  // Together with the 4-byte payload this fills bytes 8 to 15.
  tiff.write_offset_at(12, raw.ref());
  const BlockRef far = tiff.add_payload({9, 9, 9}, 0x200);
  // Arithmetic on a reference gives a place inside the payload: 0x200 + 1 = 0x201.
  ifd0.set_offsets(513, TiffType::u32, {far + 1});
  ifd0.set_strips({{1, 2, 3}, {4, 5}}, {.at = 0x100});

  const auto b = tiff.bytes();
  const ByteOrder o = ByteOrder::little;
  EXPECT_EQ(read_uint(b, 4, 4, o), 16u);  // automatic placement steps over bytes 8 to 15
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12),
            (std::vector<uint8_t>{'C', 'R', 2, 0}));
  const uint64_t raw_at = read_uint(b, 12, 4, o);
  // Skips the entry count and the tag, type and count of the first entry, to read the SHORT in its
  // value field.
  EXPECT_EQ(read_uint(b, raw_at + 2 + 8, 2, o), 2u);
  // IFD0 entries by tag: 256, 273 StripOffsets, 279 StripByteCounts, 513.
  const uint64_t offsets_at = entry_at(b, 16, 1, o).value;
  // Two LONG offsets take 8 bytes, so the entry points to them instead of holding them.
  EXPECT_EQ(read_uint(b, offsets_at, 4, o), 0x100u);
  EXPECT_EQ(read_uint(b, offsets_at + 4, 4, o), 0x103u);  // the strips lie back to back
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x100, b.begin() + 0x105),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(entry_at(b, 16, 3, o).value, 0x201u);
  // The payload placed at 0x200 is the last thing in the file: 0x200 + 3 = 0x203.
  EXPECT_EQ(b.size(), 0x203u);
  (void)header;
}

TEST(TiffBuilder, TilesWithShortOffsetsReadBack) {
  TiffBuilder tiff(ByteOrder::big);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(256, TiffType::u16, {32});
  ifd.set(257, TiffType::u16, {16});
  ifd.set(258, TiffType::u16, {8});
  ifd.set(322, TiffType::u16, {16});  // TileWidth
  ifd.set(323, TiffType::u16, {16});  // TileLength
  // A 32x16 image in 16x16 tiles has two tiles of 256 bytes. SHORT offsets are enough, as the file
  // stays well below 65536 bytes.
  ifd.set_tiles({std::vector<uint8_t>(256, 7), std::vector<uint8_t>(256, 9)},
                {.offset_type = TiffType::u16, .count_type = TiffType::u16});
  TempFile file = tiff.write_temp_file();
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  ASSERT_TRUE(TIFFIsTiled(tif.get()));
  ASSERT_EQ(TIFFNumberOfTiles(tif.get()), 2u);
  std::vector<uint8_t> tile(256);
  ASSERT_EQ(TIFFReadRawTile(tif.get(), 1, tile.data(), 256), 256);
  EXPECT_EQ(tile, std::vector<uint8_t>(256, 9));
  const auto bytes = tiff.bytes();
  // TileOffsets is tag 324, sixth in tag order after 256, 257, 258, 322 and 323. Two SHORTs fill
  // its four value bytes exactly.
  EXPECT_EQ(entry_at(bytes, 8, 5, ByteOrder::big).type, 3u);  // TileOffsets as SHORTs, in line
}

TEST(TiffBuilder, MemoryFileReadsTheBuiltBytes) {
  TiffBuilder tiff(ByteOrder::big);
  tiff.add_ifd().set(256, TiffType::u16, {3});
  MemoryFile file = tiff.open_memory_file();
  uint8_t head[4] = {};
  ASSERT_EQ(std::fread(head, 1, 4, file.get()), 4u);
  EXPECT_EQ(head[0], 'M');
  // In big-endian order the magic number 42 is stored as 0 and then 42, so it ends up in the
  // fourth byte.
  EXPECT_EQ(head[3], 42);
  EXPECT_EQ(std::fseek(file.get(), 0, SEEK_END), 0);
  // The position at the end shows that the stream holds no bytes beyond those built.
  EXPECT_EQ(static_cast<uint64_t>(std::ftell(file.get())), file.bytes().size());
}

}  // namespace
}  // namespace test_support
