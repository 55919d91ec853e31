/*
 * Tests, driven by tables, of how the entries of a TIFF directory end up in the image record. A
 * case joins a description, a lambda that writes entries into an IFD, a lambda that checks the
 * record afterwards and, in a few cases, a third that fills in the record beforehand. The
 * functions returning vectors group the cases by subject, and the parameterised tests pass each
 * group to run() once for little-endian and once for big-endian files. One test stands outside the
 * tables because it needs a chain of two IFDs.
 */
#include "rawdecoder/tiff/baseline_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "rawdecoder/tiff/gps_ifd.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;
using tiff_test::srgb_profile_bytes;
using tiff_test::TagCase;

// Consecutive values from first on: ramp(4, 9) gives 9, 10, 11, 12. Element i must read back as
// first + i, so a list read from the wrong position or with the wrong element size shows up.
std::vector<int64_t> ramp(int count, int64_t first) {
  std::vector<int64_t> values(count);
  for (int i = 0; i < count; ++i) values[i] = first + i;
  return values;
}

// The directory that the cases fill is entry 0 of the record; sub-IFDs follow it as entries 1 and
// up.
const _TIFF_ImageData& ifd0(RecordOnBytes& r) { return r.ifd(0); }

// Numeric tags of the image layout. Several cases pin down which types and counts a tag accepts; a
// refused entry must leave the field at its default instead of storing a part of the data.
std::vector<TagCase> image_structure_cases() {
  return {
      {"NewSubfileType of any type is a LONG value",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {1}); },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).subfile_type, 1); }},
      {"Widths as SHORT and LONG",
       [](TiffIfd& ifd, ByteOrder) {
         // 4000 fits a SHORT, but 70000 is above 65535 and would come back as 4464 if it were cut
         // to 16 bits anywhere on the way.
         ifd.set(TiffTag::kImageWidth, TiffType::u16, {4000});
         ifd.set(TiffTag::kImageLength, TiffType::u32, {70000});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(ifd0(r).width, 4000);
         EXPECT_EQ(ifd0(r).height, 70000);
       }},
      {"BitsPerSample of three values takes the first at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // Three SHORTs take 6 bytes, more than the 4-byte value field of an entry, so the entry
         // holds an offset to them. The values differ so that 8 can only be the first one.
         ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 10, 12});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).bits_per_sample, 8); }},
      {"BitsPerSample in place",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {14}); },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).bits_per_sample, 14); }},
      {"Compression as one LONG",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kCompression, TiffType::u32, {7}); },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).compression, 7); }},
      {"Compression as two SHORTs is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // Both values are 7, so taking either of them would store 7. The default in the record
         // shows that the whole entry is refused when the count is not 1.
         ifd.set(TiffTag::kCompression, TiffType::u16, {7, 7});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).compression, kTiffDefaultCompression); }},
      {"Photometric, samples, planar configuration",
       [](TiffIfd& ifd, ByteOrder) {
         // 32803 is 0x8023, with the top bit of the SHORT set; read as a signed 16-bit number it
         // would be -32733.
         ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
         ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
         ifd.set(TiffTag::kPlanarConfiguration, TiffType::u16, {2});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(ifd0(r).photometric, 32803);
         EXPECT_EQ(ifd0(r).samples_per_pixel, 3);
         EXPECT_EQ(ifd0(r).planar_config, 2);
       }},
      {"Orientation goes to the IFD and to the record",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kOrientation, TiffType::u16, {6}); },
       [](RecordOnBytes& r) {
         // One entry fills two fields: the orientation of this IFD and the one in the metadata of
         // the whole record.
         EXPECT_EQ(ifd0(r).orientation, 6);
         EXPECT_EQ(r.info()->metadata.orientation, 6);
       }},
      {"RowsPerStrip and tile sizes as SHORT or LONG",
       [](TiffIfd& ifd, ByteOrder) {
         // 100000 and 70000 need a LONG, while the tile width of 256 goes through the SHORT path.
         // The three values differ, so a mix-up of the fields would show.
         ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {100000});
         ifd.set(TiffTag::kTileWidth, TiffType::u16, {256});
         ifd.set(TiffTag::kTileLength, TiffType::u32, {70000});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(ifd0(r).rows_per_strip, 100000);
         EXPECT_EQ(ifd0(r).tile_width, 256);
         EXPECT_EQ(ifd0(r).tile_height, 70000);
       }},
      {"SampleFormat of three SHORTs takes the first",
       [](TiffIfd& ifd, ByteOrder) {
         // Only the first value is 3, so a result of 3 cannot have come from the other two.
         ifd.set(TiffTag::kSampleFormat, TiffType::u16, {3, 1, 1});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).sample_format, 3); }},
      {"SampleFormat of two values is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // A count of 2 is refused although the values agree and would fit in the entry itself; a
         // count of 3, as in the case before, is accepted.
         ifd.set(TiffTag::kSampleFormat, TiffType::u16, {3, 3});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).sample_format, kTiffDefaultSampleFormat); }},
      {"Embedded JPEG and CFA repeat size",
       [](TiffIfd& ifd, ByteOrder) {
         // The offset has its top bit set. Treated as a signed 32-bit number it would turn
         // negative, so this value checks that offsets between 2 and 4 GiB survive.
         ifd.set(TiffTag::kJpegInterchangeFormat, TiffType::u32, {0x87654321});
         ifd.set(TiffTag::kJpegInterchangeFormatLength, TiffType::u32, {5000});
         // Rows come first and columns second; unequal numbers make a swap visible.
         ifd.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 3});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(ifd0(r).jpeg_offset, 0x87654321);
         EXPECT_EQ(ifd0(r).jpeg_length, 5000u);
         EXPECT_EQ(ifd0(r).cfa_repeat_rows, 2);
         EXPECT_EQ(ifd0(r).cfa_repeat_cols, 3);
         // The repeat size alone creates no pattern: the pointer stays null until a pattern itself
         // has been read.
         EXPECT_EQ(ifd0(r).cfa_pattern, nullptr);
       }},
  };
}

// Lists of offsets and byte counts. Each list has its own element type and its own count in the
// record, and neither has to match the other list, so code using both must check both counts.
std::vector<TagCase> strip_and_tile_cases() {
  return {
      {"Two SHORT strip offsets in place, LONG byte counts at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // Two SHORTs fill the 4-byte value field exactly and stay in the entry; two LONGs need 8
         // bytes and lie elsewhere in the file.
         ifd.set(TiffTag::kStripOffsets, TiffType::u16, {100, 200});
         ifd.set(TiffTag::kStripByteCounts, TiffType::u32, {10, 20});
       },
       [](RecordOnBytes& r) {
         // ASSERT leaves the lambda when the count is wrong, so the lines below never index past
         // the end of a shorter list.
         ASSERT_EQ(ifd0(r).strip_count, 2);
         EXPECT_EQ(ifd0(r).strip_offsets[0], 100);
         EXPECT_EQ(ifd0(r).strip_offsets[1], 200);
         ASSERT_EQ(ifd0(r).strip_byte_counts_count, 2);
         EXPECT_EQ(ifd0(r).strip_byte_counts[1], 20u);
       }},
      {"Offsets without byte counts",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kStripOffsets, TiffType::u32, {ramp(3, 1000)}); },
       [](RecordOnBytes& r) {
         ASSERT_EQ(ifd0(r).strip_count, 3);
         EXPECT_EQ(ifd0(r).strip_offsets[2], 1002);
         // The missing list stays null instead of becoming an empty array, so users of the record
         // have to test the pointer.
         EXPECT_EQ(ifd0(r).strip_byte_counts, nullptr);
       }},
      {"A Kodak list of 6000 strips keeps the list's position",
       [](TiffIfd& ifd, ByteOrder) {
         // Make is tag 271 and StripOffsets 273, so in tag order the make is already known when
         // the offsets are reached.
         ifd.set_ascii(TiffTag::kMake, "Kodak");
         ifd.set(TiffTag::kStripOffsets, TiffType::u32, ramp(6000, 77));
       },
       [](RecordOnBytes& r) {
         // The single entry left is not a strip offset but the file position of the list: the LONG
         // found there is 77, the first value of the ramp.
         ASSERT_EQ(ifd0(r).strip_count, 1);
         EXPECT_EQ(r.u32_at(ifd0(r).strip_offsets[0]), 77u);
       }},
      {"6000 strips of another make are all kept",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kStripOffsets, TiffType::u32, ramp(6000, 77)); },
       [](RecordOnBytes& r) {
         // The same list without the make is stored in full, up to the last value, 77 + 5999 =
         // 6076.
         ASSERT_EQ(ifd0(r).strip_count, 6000);
         EXPECT_EQ(ifd0(r).strip_offsets[5999], 77 + 5999);
       }},
      {"6000 strip byte counts keep one value for any make",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kStripByteCounts, TiffType::u32, ramp(6000, 5)); },
       [](RecordOnBytes& r) { EXPECT_EQ(ifd0(r).strip_byte_counts_count, 1); }},
      {"A list claimed longer than the file stores what the file holds",
       [](TiffIfd& ifd, ByteOrder) {
         // 0x40000000 values of 4 bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
         // The size must therefore be worked out in 64 bits before it is cut to what the file
         // holds.
         ifd.set(TiffTag::kStripOffsets, TiffType::u32, ramp(4, 9)).claim_count(0x40000000);
       },
       [](RecordOnBytes& r) {
         // Only bounds are checked, because bytes that follow the four real values in the file may
         // be counted as further values.
         EXPECT_GE(ifd0(r).strip_count, 4);
         EXPECT_LT(static_cast<uint64_t>(ifd0(r).strip_count), r.bytes().size());
         EXPECT_EQ(ifd0(r).strip_offsets[3], 12);
       }},
      {"Tiles: one offset in place, SHORT byte counts at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // One LONG fits in the entry, three SHORTs take 6 bytes and do not. The differing counts,
         // 1 and 3, show that the two tile lists are kept independently.
         ifd.set(TiffTag::kTileOffsets, TiffType::u32, {4096});
         ifd.set(TiffTag::kTileByteCounts, TiffType::u16, {1, 2, 3});
       },
       [](RecordOnBytes& r) {
         ASSERT_EQ(ifd0(r).tile_count, 1);
         EXPECT_EQ(ifd0(r).tile_offsets[0], 4096);
         ASSERT_EQ(ifd0(r).tile_byte_counts_count, 3);
         EXPECT_EQ(ifd0(r).tile_byte_counts[2], 3u);
       }},
  };
}

// Text tags. Description, document name, artist and firmware are pointers that stay null when
// nothing is accepted, whereas a missing date leaves an empty string. Counts include the
// terminating zero, so "D5" has a count of 3.
std::vector<TagCase> string_cases() {
  return {
      {"Make of 100 characters keeps 63",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kMake, std::string(100, 'M')); },
       [](RecordOnBytes& r) {
         // Building a std::string from the field relies on a terminator after the 63 characters
         // that are kept.
         EXPECT_EQ(std::string(r.info()->metadata.make), std::string(63, 'M'));
       }},
      {"Short model in place and a second model",
       [](TiffIfd& ifd, ByteOrder) {
         // With its terminator the model takes 3 bytes and stays in the entry; the second model
         // takes 13 and is read at an offset.
         ifd.set_ascii(TiffTag::kModel, "D5");
         ifd.set_ascii(TiffTag::kModel2, "Second Model");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.model, "D5");
         EXPECT_STREQ(r.info()->metadata.model2, "Second Model");
       }},
      {"A name ends after its first line feed",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kMake, "Canon\nSecond line"); },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.make, "Canon\n"); }},
      {"Document name and description",
       [](TiffIfd& ifd, ByteOrder) {
         // "Doc" and its terminator fill the 4-byte value field exactly, the largest text that
         // needs no offset.
         ifd.set_ascii(TiffTag::kDocumentName, "Doc");
         ifd.set_ascii(TiffTag::kImageDescription, "A long image description");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.document_name, "Doc");
         EXPECT_STREQ(r.info()->metadata.image_description, "A long image description");
       }},
      {"A description that is not ASCII is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // These bytes are a well-formed, terminated string. Only the type BYTE sets them apart
         // from an accepted description, so the null pointer must come from the type check.
         const uint8_t text[] = {'a', 'b', 'c', 0};
         ifd.set_bytes(TiffTag::kImageDescription, TiffType::u8, text);
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.image_description, nullptr); }},
      {"DateTime of count 20",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kDateTime, "2023:04:05 06:07:08"); },
       [](RecordOnBytes& r) {
         // 19 characters and the terminator give the count of 20.
         EXPECT_STREQ(r.info()->metadata.date_time, "2023:04:05 06:07:08");
         // In these cases timestamp is 1 when a date was taken and 0 when none was; it does not
         // hold the time itself.
         EXPECT_EQ(r.info()->metadata.timestamp, 1);
       }},
      {"DateTime longer than 20 is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // With the terminator this text has a count of 24. It is dropped as a whole and not
         // shortened to its first 19 characters.
         ifd.set_ascii(TiffTag::kDateTime, "2023:04:05 06:07:08.123");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.date_time, "");
         EXPECT_EQ(r.info()->metadata.timestamp, 0);
       }},
      {"DateTime of count 0 reads nothing",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kDateTime, "").claim_count(0); },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.timestamp, 0); }},
      {"Artist", [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kArtist, "Me"); },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.artist, "Me"); }},
      {"Artist of count 1 is empty, of count 0 absent",
       [](TiffIfd& ifd, ByteOrder) {
         // A count of 1 covers just the terminator, which is a valid empty text.
         ifd.set_ascii(TiffTag::kArtist, "").claim_count(1);
         ifd.set_ascii(TiffTag::kDocumentName, "X").claim_count(0);  // a document name needs a count of 2
       },
       [](RecordOnBytes& r) {
         // The pointer is tested on its own because an artist that is present but empty must
         // differ from one that is absent.
         ASSERT_NE(r.info()->metadata.artist, nullptr);
         EXPECT_STREQ(r.info()->metadata.artist, "");
         EXPECT_EQ(r.info()->metadata.document_name, nullptr);
       }},
      {"Copyright keeps both of its parts",
       [](TiffIfd& ifd, ByteOrder) {
         const uint8_t text[] = {'P', 'h', 'o', 't', 'o', 0, 'E', 'd', 0};
         ifd.set_bytes(TiffTag::kCopyright, TiffType::ascii, text);
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.copyright, "Photo");
         // Five letters of "Photo" and the zero after them put the second part at index 6.
         EXPECT_STREQ(r.info()->metadata.copyright + 6, "Ed");
       }},
      {"A Nikon keeps its first Software text (19 characters at most) as firmware",
       [](TiffIfd& ifd, ByteOrder) {
         // ProcessingSoftware is tag 11, ahead of Make (271) and Software (305). The make is
         // therefore put into the record beforehand, and the later Software text must not replace
         // the firmware already stored.
         ifd.set_ascii(TiffTag::kProcessingSoftware, "Ver.1.10 with a long tail");
         ifd.set_ascii(TiffTag::kSoftware, "Ver.2.00");
       },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.firmware, "Ver.1.10 with a lon"); },
       [](_QVImageInfo* info) { copy_text(info->metadata.make, "NIKON"); }},
      {"A Make read before the Software tag counts",
       [](TiffIfd& ifd, ByteOrder) {
         // Here the make comes from the file itself: tag 271 is read before Software, 305. The
         // longer name shows that more text may follow "NIKON".
         ifd.set_ascii(TiffTag::kMake, "NIKON CORPORATION");
         ifd.set_ascii(TiffTag::kSoftware, "Ver.2.00");
       },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.firmware, "Ver.2.00"); }},
      {"Other makes keep no firmware",
       [](TiffIfd& ifd, ByteOrder) {
         // The make is compared with regard to case: "Nikon" does not count as "NIKON".
         ifd.set_ascii(TiffTag::kMake, "Nikon");
         ifd.set_ascii(TiffTag::kSoftware, "Ver.2.00");
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.firmware, nullptr); }},
  };
}

// Tags that carry blocks of bytes or point to other directories. For XMP and IPTC the record keeps
// a copy, its length and the position in the file, and the checks compare the copy with the file's
// own bytes.
std::vector<TagCase> block_cases() {
  return {
      {"XMP packet of type UNDEFINED is copied",
       [](TiffIfd& ifd, ByteOrder) {
         const std::string xmp = "<x:xmpmeta/>";
         // The vector is built from the characters alone, without a terminator, hence the length
         // of 12.
         ifd.set_bytes(TiffTag::kXmpPacket, TiffType::undefined, std::vector<uint8_t>(xmp.begin(), xmp.end()));
       },
       [](RecordOnBytes& r) {
         ASSERT_EQ(r.info()->metadata.xmp_data_length, 12u);
         EXPECT_EQ(std::memcmp(r.info()->metadata.xmp_data, "<x:xmpmeta/>", 12), 0);
         // The stored position must lead back to the packet in the file.
         EXPECT_EQ(std::memcmp(r.bytes().data() + r.info()->metadata.xmp_data_offset, "<x:", 3), 0);
       }},
      {"XMP packet of type ASCII is ignored",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kXmpPacket, "<x:xmpmeta/>"); },
       [](RecordOnBytes& r) {
         // Pointer and length must stay unset together, so that neither suggests a packet that is
         // not there.
         EXPECT_EQ(r.info()->metadata.xmp_data, nullptr);
         EXPECT_EQ(r.info()->metadata.xmp_data_length, 0u);
       }},
      {"XMP claimed longer than the file keeps the bytes the file holds",
       [](TiffIfd& ifd, ByteOrder) {
         // 16 bytes are present and 2^31 are claimed, a count that turns negative in a signed
         // 32-bit variable.
         ifd.set_bytes(TiffTag::kXmpPacket, TiffType::u8, std::vector<uint8_t>(16, 'x')).claim_count(1u << 31);
       },
       [](RecordOnBytes& r) {
         ASSERT_NE(r.info()->metadata.xmp_data, nullptr);
         // The cut length runs from the start of the packet exactly to the end of the file.
         EXPECT_EQ(r.info()->metadata.xmp_data_length,
                   r.bytes().size() - static_cast<uint64_t>(r.info()->metadata.xmp_data_offset));
       }},
      {"IPTC of type LONG and count 10 copies 40 bytes",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kIptcNaa, TiffType::u32, ramp(10, 1)); },
       [](RecordOnBytes& r) {
         // The length is in bytes, not in the entry's count: 10 LONGs of 4 bytes make 40.
         ASSERT_EQ(r.info()->metadata.iptc_data_length, 40u);
         // The last LONG starts at byte 36 and holds 10, the end of ramp(10, 1), so the whole list
         // lies within the block.
         EXPECT_EQ(r.u32_at(r.info()->metadata.iptc_data_offset + 36), 10u);
         // The copy equals the file byte for byte, so the LONGs are not swapped in big-endian
         // files either.
         EXPECT_EQ(std::memcmp(r.info()->metadata.iptc_data,
                               r.bytes().data() + r.info()->metadata.iptc_data_offset, 40),
                   0);
       }},
      {"An ICC profile that verifies is kept",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_bytes(TiffTag::kInterColorProfile, TiffType::undefined, srgb_profile_bytes());
       },
       [](RecordOnBytes& r) {
         // The parsed profile and its raw bytes sit in two slots that are filled together and, in
         // the next case, stay empty together.
         ASSERT_NE(r.info()->colour.embedded_icc_profile1, nullptr);
         ASSERT_NE(r.info()->colour.embedded_icc_profile_data1, nullptr);
         const std::vector<uint8_t> expected = srgb_profile_bytes();
         EXPECT_EQ(icc_profile_bytes(r.info()->colour.embedded_icc_profile1).size(),
                   expected.size());
         EXPECT_EQ(std::memcmp(r.info()->colour.embedded_icc_profile_data1, expected.data(),
                               expected.size()),
                   0);
       }},
      {"A profile that fails verification leaves both slots empty",
       [](TiffIfd& ifd, ByteOrder) {
         // 200 bytes are more than the 128-byte ICC header, but the signature "acsp" that belongs
         // at byte 36 is missing.
         ifd.set_bytes(TiffTag::kInterColorProfile, TiffType::undefined, std::vector<uint8_t>(200, 0x5A));
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->colour.embedded_icc_profile1, nullptr);
         EXPECT_EQ(r.info()->colour.embedded_icc_profile_data1, nullptr);
       }},
      {"Sinar files ignore the profile tag",
       [](TiffIfd& ifd, ByteOrder) {
         // The profile is the one accepted two cases earlier, so only the make, read before the
         // profile tag, can explain the empty slot.
         ifd.set_ascii(TiffTag::kMake, "Sinar AG");
         ifd.set_bytes(TiffTag::kInterColorProfile, TiffType::undefined, srgb_profile_bytes());
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->colour.embedded_icc_profile1, nullptr); }},
      {"The EXIF pointer is passed and the entries after it are read",
       [](TiffIfd& ifd, ByteOrder) {
         // The EXIF pointer (34665) sorts before ExposureProgram (34850). A reader that lost its
         // place in the directory at the pointer would miss the entry below.
         ifd.exif_ifd().set_rationals(0x829A, {{1, 250}});
         ifd.set(TiffTag::kExposureProgram, TiffType::u16, {3});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.exposure_program, 3); }},
      {"The GPS pointer stores the dictionary",
       [](TiffIfd& ifd, ByteOrder) { ifd.gps_ifd().set_ascii(1, "S"); },
       [](RecordOnBytes& r) {
         // Tag 1 of the GPS directory is the latitude reference. It must arrive twice, as a
         // character in the metadata and as an item of the dictionary.
         ASSERT_NE(r.info()->metadata.gps_metadata_dict, nullptr);
         EXPECT_EQ(r.info()->metadata.gps_latitude_ref, 'S');
         EXPECT_NE(plist_dict_get_item(r.info()->metadata.gps_metadata_dict,
                                       kCGImagePropertyGPSLatitudeRef),
                   nullptr);
       }},
      {"A GPS pointer past the end stores an empty dictionary",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kGpsIfd, 4, 1, 0x7FFFFFF0); },
       [](RecordOnBytes& r) {
         // The dictionary exists even though nothing could be read, so a non-null pointer does not
         // promise any items.
         ASSERT_NE(r.info()->metadata.gps_metadata_dict, nullptr);
         EXPECT_EQ(plist_dict_get_size(r.info()->metadata.gps_metadata_dict), 0u);
       }},
      {"A Sony DSLR-A100 SubIFDs entry is the raw data offset",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kSubIfds, 4, 1, 123456); },
       [](RecordOnBytes& r) {
         // The value is stored as a position and not followed as a directory, which is why the
         // record still counts one IFD.
         EXPECT_EQ(r.info()->data_offset, 123456);
         EXPECT_EQ(r.info()->ifd_count, 1);
       },
       [](_QVImageInfo* info) {
         // The IFD written here has neither Make nor Model, so both are put into the record before
         // reading.
         copy_text(info->metadata.make, "SONY");
         copy_text(info->metadata.model, "DSLR-A100");
       }},
      {"SubIFDs with a zero among three offsets reads the other two",
       [](TiffIfd& ifd, ByteOrder) {
         // a is used again after c has been added, so add_sub_ifd() must return references that
         // stay valid as further sub-IFDs are added.
         TiffIfd& a = ifd.add_sub_ifd();
         a.set(TiffTag::kImageWidth, TiffType::u16, {1});
         TiffIfd& c = ifd.add_sub_ifd();
         c.set(TiffTag::kImageWidth, TiffType::u16, {3});
         // The header's IFD lies at 8, so 8 bytes before it is offset 0.
         ifd.set_offsets(TiffTag::kSubIfds, TiffType::u32, {a.ref(), ifd.ref(-8), c.ref()});
       },
       [](RecordOnBytes& r) {
         // IFD0 and two sub-IFDs: the zero offset takes no slot, so the third offset lands at
         // index 2. The widths 1 and 3 tell which directory was read.
         ASSERT_EQ(r.info()->ifd_count, 3);
         EXPECT_EQ(r.ifd(1).width, 1);
         EXPECT_EQ(r.ifd(2).width, 3);
       }},
  };
}

// Exposure tags found in IFD0 instead of the EXIF IFD. One case sets exposure_program to 2
// beforehand and expects IFD0's 3 to be ignored, so a value already present wins.
std::vector<TagCase> exif_value_cases() {
  return {
      {"Exposure time and f-number rationals",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kExposureTime, {{1, 250}});
         ifd.set_rationals(TiffTag::kFNumber, {{28, 10}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.exposure_time[0], 1u);
         EXPECT_EQ(r.info()->metadata.exposure_time[1], 250u);
         // Numerator and denominator are stored as written; 28/10 is not reduced to 14/5.
         EXPECT_EQ(r.info()->metadata.f_number[0], 28u);
         EXPECT_EQ(r.info()->metadata.f_number[1], 10u);
       }},
      {"ExposureProgram after the EXIF IFD's value is ignored",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kExposureProgram, TiffType::u16, {3}); },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.exposure_program, 2); },
       [](_QVImageInfo* info) { info->metadata.exposure_program = 2; }},
      {"ISO as one SHORT",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {400});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.iso_speed[0], 400u); }},
      {"ISO as two SHORTs in place",
       [](TiffIfd& ifd, ByteOrder) {
         // Two SHORTs use both halves of the 4-byte value field, and their order must come out the
         // same in either byte order.
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {100, 200});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.iso_speed[0], 100u);
         EXPECT_EQ(r.info()->metadata.iso_speed[1], 200u);
       }},
      {"ISO as three SHORTs at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // The third SHORT brings the list to 6 bytes and moves it out of the entry to an offset.
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {100, 200, 300});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.iso_speed[2], 300u); }},
      {"ISO as one LONG",
       [](TiffIfd& ifd, ByteOrder) {
         // 102400 does not fit in 16 bits, so this sensitivity needs the LONG form.
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u32, {102400});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.iso_speed[0], 102400u); }},
      {"ISO as two LONGs leaves the third",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u32, {6400, 12800});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.iso_speed[1], 12800u);
         // The third value was set to 7 beforehand: a zero could not tell a slot left alone from
         // one that was cleared.
         EXPECT_EQ(r.info()->metadata.iso_speed[2], 7u);
       },
       [](_QVImageInfo* info) { info->metadata.iso_speed[2] = 7; }},
      {"ISO as three LONGs",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set(TiffTag::kPhotographicSensitivity, TiffType::u32, {1, 2, 3});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.iso_speed[2], 3u); }},
      {"Time zone offsets are signed",
       [](TiffIfd& ifd, ByteOrder) {
         // -5 is stored as 0xFFFB and would read as 65531 without the sign.
         ifd.set(TiffTag::kTimeZoneOffset, TiffType::s16, {-5, 2});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.time_zone_offset[0], -5);
         EXPECT_EQ(r.info()->metadata.time_zone_offset[1], 2);
       }},
      {"One time zone offset leaves the second",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(TiffTag::kTimeZoneOffset, TiffType::s16, {-8}); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.time_zone_offset[0], -8);
         EXPECT_EQ(r.info()->metadata.time_zone_offset[1], 0);
       }},
      {"Sensitivity values",
       [](TiffIfd& ifd, ByteOrder) {
         // Each tag gets a value of its own, so a value stored in a neighbouring field makes a
         // check fail.
         ifd.set(TiffTag::kSelfTimerMode, TiffType::u16, {2});
         ifd.set(TiffTag::kSensitivityType, TiffType::u16, {3});
         ifd.set(TiffTag::kStandardOutputSensitivity, TiffType::u32, {100});
         ifd.set(TiffTag::kRecommendedExposureIndex, TiffType::u32, {200});
         ifd.set(TiffTag::kIsoSpeed, TiffType::u32, {300});
         ifd.set(TiffTag::kIsoSpeedLatitudeYyy, TiffType::u32, {400});
         ifd.set(TiffTag::kIsoSpeedLatitudeZzz, TiffType::u32, {500});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.self_timer_mode, 2);
         EXPECT_EQ(r.info()->metadata.sensitivity_type, 3);
         EXPECT_EQ(r.info()->metadata.standard_output_sensitivity, 100u);
         EXPECT_EQ(r.info()->metadata.recommended_exposure_index, 200u);
         // IsoSpeed has its own field, apart from the iso_speed array that PhotographicSensitivity
         // fills.
         EXPECT_EQ(r.info()->metadata.iso_speed_v23, 300u);
         EXPECT_EQ(r.info()->metadata.iso_speed_latitude_yyy, 400u);
         EXPECT_EQ(r.info()->metadata.iso_speed_latitude_zzz, 500u);
       }},
  };
}

// The subclass adds nothing but a suite name of its own, under which the two byte orders are
// instantiated below.
class BaselineTags : public tiff_test::TagTableTest {};

TEST_P(BaselineTags, ImageStructure) { run(image_structure_cases()); }
TEST_P(BaselineTags, StripsAndTiles) { run(strip_and_tile_cases()); }
TEST_P(BaselineTags, Strings) { run(string_cases()); }
TEST_P(BaselineTags, BlocksAndPointers) { run(block_cases()); }
TEST_P(BaselineTags, ExifValuesInIfd0) { run(exif_value_cases()); }

// A later profile tag clears both slots even when its own data is no valid profile, so the last
// tag in the chain decides and not the last valid one.
TEST_P(BaselineTags, ARepeatedProfileReplacesTheEarlierOne) {
  TiffBuilder tiff(GetParam());
  TiffIfd& first = tiff.add_ifd();
  first.set_bytes(TiffTag::kInterColorProfile, TiffType::undefined, srgb_profile_bytes());
  // 0x8773 is the ICC profile tag again, now in the second IFD. Its 64 bytes are shorter than an
  // ICC header and cannot verify.
  first.add_next().set_bytes(0x8773, TiffType::undefined, std::vector<uint8_t>(64, 1));
  RecordOnBytes record(tiff);
  // The second profile is reached only through IFD0's link to the next directory, so the whole
  // chain has to be read.
  read_tiff_ifd_chain(0, record.first_ifd_offset(), record.info());
  // Null means that the valid profile of the first IFD was not kept as a fallback.
  EXPECT_EQ(record.info()->colour.embedded_icc_profile1, nullptr);
  EXPECT_EQ(record.info()->colour.embedded_icc_profile_data1, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, BaselineTags,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
