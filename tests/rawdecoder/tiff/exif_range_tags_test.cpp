/*
 * Builds small TIFF directories tag by tag, reads them, and checks which fields of the image
 * record each tag fills. A case in the two tables pairs a function that fills the directory with
 * one that checks the record afterwards; some add a third that presets the record first, to show
 * whether an earlier value survives. The byte order is the test parameter, so the tables run once
 * on little-endian and once on big-endian files. A private block that a directory points to is
 * written in that same order. One separate test chains two directories to check what the second
 * may overwrite.
 */
#include "rawdecoder/tiff/exif_range_tags.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;
using tiff_test::srgb_profile_bytes;
using tiff_test::TagCase;

// Bytes in a file's order, for private blocks.
class BlockWriter {
 public:
  // The block starts as all zeros, so a field that no put() touches reads as zero.
  BlockWriter(size_t size, ByteOrder order) : bytes_(size), order_(order) {}
  // Writes the low width bytes of value in the file's order. With width 2, 0x6400 becomes 00 64 in
  // a little-endian file and 64 00 in a big-endian one.
  void put(size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (order_ == ByteOrder::little ? i : width - 1 - i);
      // at() throws when a field runs past the block, so a wrong offset fails the test instead of
      // writing outside the vector.
      bytes_.at(at + i) = static_cast<uint8_t>(value >> shift);
    }
  }
  // Keeps the bit pattern of the float and orders its four bytes like those of any 32-bit integer.
  void put_float(size_t at, float value) { put(at, std::bit_cast<uint32_t>(value), 4); }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  ByteOrder order_;
};

// The Imacon image-information block of a 100 x 50 image rotated by 90 degrees.
std::vector<uint8_t> imacon_block(ByteOrder order) {
  // The last field written ends at byte 290, so 300 bytes hold them all.
  BlockWriter block(300, order);
  // The high byte 0x64 is 100 and the low byte is zero; the expected speed is the same in both
  // byte orders.
  block.put(288, 0x6400, 2);  // ISO 100
  // Width and height come first, then four margins. The margins all differ, so a mix-up between
  // them shows: the first is expected as left_trim 1 and the last as bottom_trim 4.
  const uint32_t sizes[6] = {100, 50, 1, 2, 3, 4};
  // Six 32-bit values lie back to back, at 78, 82, 86, 90, 94 and 98.
  for (int i = 0; i < 6; ++i) block.put(78 + 4 * i, sizes[i], 4);
  // Three floats in a row give the balance as red 2.0, green 1.0 and blue 1.5.
  block.put_float(154, 2.0f);
  block.put_float(158, 1.0f);
  block.put_float(162, 1.5f);
  // Bit 7 alone is set, the value 128. This carries the quarter turn that the CFA case expects as
  // orientation 6.
  block.put(280, 1 << 7, 2);
  return block.bytes();
}

// Cases for tags whose values go into the metadata, with the types, counts and presets for which a
// tag is passed over. A tag that is passed over must leave its field as it was, and several cases
// add a good entry after the odd one to show that reading goes on.
std::vector<TagCase> exif_range_value_cases() {
  return {
      {"Capture dates",
       [](TiffIfd& ifd, ByteOrder) {
         // The two dates differ by one second, so the check can tell which tag filled which field.
         ifd.set_ascii(TiffTag::kDateTimeOriginal, "2020:01:02 03:04:05");
         ifd.set_ascii(TiffTag::kDateTimeDigitized, "2020:01:02 03:04:06");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.date_time_org, "2020:01:02 03:04:05");
         // The digitized date goes to date_time, while the original date has its own field.
         EXPECT_STREQ(r.info()->metadata.date_time, "2020:01:02 03:04:06");
         EXPECT_EQ(r.info()->metadata.timestamp, 1);
       }},
      {"A capture date of count 24 is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // The text has 23 characters and a closing NUL, which makes count 24; the accepted dates
         // above have 19 characters and so count 20.
         ifd.set_ascii(TiffTag::kDateTimeOriginal, "2020:01:02 03:04:05 UTC");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.date_time_org, "");
         EXPECT_EQ(r.info()->metadata.timestamp, 0);
       }},
      {"Rationals",
       [](TiffIfd& ifd, ByteOrder) {
         // A shutter speed value may be negative, so this tag and the exposure bias are signed
         // rationals, unlike the others here.
         ifd.set_srationals(TiffTag::kShutterSpeedValue, {{-8, 1}});
         ifd.set_rationals(TiffTag::kApertureValue, {{40, 10}});
         ifd.set_srationals(TiffTag::kExposureBiasValue, {{-1, 3}});
         ifd.set_rationals(TiffTag::kMaxApertureValue, {{30, 10}});
         ifd.set_rationals(TiffTag::kSubjectDistance, {{5, 2}});
         ifd.set_rationals(TiffTag::kFocalLength, {{500, 10}});
         ifd.set_rationals(TiffTag::kFlashEnergy, {{7, 1}});
       },
       [](RecordOnBytes& r) {
         // Pairs are stored as the file gives them, neither divided nor reduced: 40/10 stays 40
         // over 10, and 500/10 keeps its numerator of 500.
         EXPECT_EQ(r.info()->metadata.shutter_speed[0], -8);
         EXPECT_EQ(r.info()->metadata.shutter_speed[1], 1);
         EXPECT_EQ(r.info()->metadata.aperture[0], 40u);
         EXPECT_EQ(r.info()->metadata.exposure_bias[0], -1);
         EXPECT_EQ(r.info()->metadata.exposure_bias[1], 3);
         EXPECT_EQ(r.info()->metadata.max_aperture[1], 10u);
         EXPECT_EQ(r.info()->metadata.subj_distance[0], 5u);
         EXPECT_EQ(r.info()->metadata.focal_length[0], 500u);
         EXPECT_EQ(r.info()->metadata.flash_energy[0], 7u);
       }},
      {"A Pentax multi-shot file keeps its first shutter speed",
       [](TiffIfd& ifd, ByteOrder) {
         // The directory offers the same -8/1 that the case above stores, so only the preset
         // record makes the difference.
         ifd.set_srationals(TiffTag::kShutterSpeedValue, {{-8, 1}});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.shutter_speed[0], 5); },
       [](_QVImageInfo* info) {
         // The raw type is set together with a valid speed of 5/1, because there must be an
         // earlier value to keep.
         info->pentax.pentax_raw_type = 7;
         info->metadata.shutter_speed[0] = 5;
         info->metadata.shutter_speed[1] = 1;
       }},
      {"Shorts and longs",
       [](TiffIfd& ifd, ByteOrder) {
         // EXIF defines this tag as a rational. Here it is a LONG, and its value goes to the Kodak
         // part of the record.
         ifd.set(TiffTag::kCompressedBitsPerPixel, TiffType::u32, {12});
         ifd.set(TiffTag::kMeteringMode, TiffType::u16, {5});
         ifd.set(TiffTag::kLightSource, TiffType::u16, {21});
         ifd.set(TiffTag::kFlash, TiffType::u16, {16});
         // 1234567 does not fit in 16 bits, so a reader that cuts the number to a SHORT fails
         // here.
         ifd.set(TiffTag::kImageNumber, TiffType::u32, {1234567});
         ifd.set(TiffTag::kTiffEpSensingMethod, TiffType::u16, {2});
         // File source and scene type are single bytes of type UNDEFINED, not SHORTs, so the byte
         // must be read as it stands in both orders.
         ifd.set_bytes(TiffTag::kFileSource, TiffType::undefined, std::vector<uint8_t>{3});
         ifd.set_bytes(TiffTag::kSceneType, TiffType::undefined, std::vector<uint8_t>{1});
         ifd.set(TiffTag::kFocalLengthIn35mmFilm, TiffType::u16, {75});
         ifd.set(TiffTag::kSceneCaptureType, TiffType::u16, {1});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->kodak.kodak_cbpp, 12u);
         EXPECT_EQ(r.info()->metadata.metering_mode, 5);
         EXPECT_EQ(r.info()->metadata.light_source, 21);
         EXPECT_EQ(r.info()->metadata.flash, 16);
         EXPECT_EQ(r.info()->metadata.image_number, 1234567u);
         EXPECT_EQ(r.info()->metadata.sensing_method, 2);
         EXPECT_EQ(r.info()->metadata.file_source, 3);
         EXPECT_EQ(r.info()->metadata.scene_type, 1);
         EXPECT_EQ(r.info()->metadata.focal_length35mm, 75);
         EXPECT_EQ(r.info()->metadata.scene_capture_type, 1);
       }},
      {"Focal-plane resolution without a unit means inches",
       [](TiffIfd& ifd, ByteOrder) {
         // The directory has a resolution but no unit entry, so the unit checked below can only
         // come from a default.
         ifd.set_rationals(TiffTag::kTiffEpFocalPlaneXResolution, {{3000, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.focal_plane_x_resolution[0], 3000u);
         // In TIFF's numbering 2 is the inch and 3 the centimetre.
         EXPECT_EQ(r.info()->metadata.focal_plane_units, 2);
       }},
      {"An explicit unit stays",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kTiffEpFocalPlaneYResolution, {{3000, 1}});
         // The value 3 differs from the default of 2, so the check fails if the default is put
         // over a unit the file names.
         ifd.set(TiffTag::kTiffEpFocalPlaneResolutionUnit, TiffType::u16, {3});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.focal_plane_y_resolution[0], 3000u);
         EXPECT_EQ(r.info()->metadata.focal_plane_units, 3);
       }},
      {"Kodak's exposure index of 100 is its ISO",
       [](TiffIfd& ifd, ByteOrder) {
         // The exposure index depends on the make, so the make has to be known when that tag is
         // reached; it is added first.
         ifd.set_ascii(TiffTag::kMake, "KODAK");
         ifd.set_rationals(TiffTag::kTiffEpExposureIndex, {{100, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.iso_speed[0], 100u);
         // The value moves to the ISO speed and is not copied: both halves of the exposure index
         // stay zero.
         EXPECT_EQ(r.info()->metadata.exposure_index[0], 0u);
         EXPECT_EQ(r.info()->metadata.exposure_index[1], 0u);
       }},
      {"Kodak's exposure index below 50 stays an exposure index",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_ascii(TiffTag::kMake, "Kodak");
         // 25/1 is 25, under the limit of 50 in the case's name, so the pair stays where it is and
         // the ISO speed stays unset.
         ifd.set_rationals(TiffTag::kTiffEpExposureIndex, {{25, 1}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.iso_speed[0], 0u);
         EXPECT_EQ(r.info()->metadata.exposure_index[0], 25u);
       }},
      {"A zero denominator is never divided by",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_ascii(TiffTag::kMake, "KODAK");
         // The numerator alone would pass as ISO 100. With a zero denominator there is no quotient
         // to compare, so the pair is stored as it is and the ISO speed stays 0.
         ifd.set_rationals(TiffTag::kTiffEpExposureIndex, {{100, 0}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->metadata.iso_speed[0], 0u);
         EXPECT_EQ(r.info()->metadata.exposure_index[0], 100u);
       }},
      {"Sub-second digits in place and at the offset",
       [](TiffIfd& ifd, ByteOrder) {
         // With its NUL, "12" takes 3 bytes and fits the entry's four-byte value field. "123456"
         // takes 7 bytes and has to be read at an offset.
         ifd.set_ascii(TiffTag::kSubSecTimeOriginal, "12");
         ifd.set_ascii(TiffTag::kSubSecTimeDigitized, "123456");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.date_time_org_subsecs, "12");
         EXPECT_STREQ(r.info()->metadata.date_time_subsecs, "123456");
       }},
      {"Sub-seconds of count 30 store nothing and the next entry is read",
       [](TiffIfd& ifd, ByteOrder) {
         // 29 digits and the closing NUL make count 30.
         ifd.set_ascii(TiffTag::kSubSecTimeOriginal, std::string(29, '9'));
         // The entry claims no values at all, the opposite extreme to the overlong text before it.
         ifd.set(TiffTag::kSubSecTimeDigitized, TiffType::u16, {0}).claim_count(0);
         // This good entry follows the two bad ones. Its 50 arrives only if the reader still finds
         // the next entry after passing them over.
         ifd.set(TiffTag::kFocalLengthIn35mmFilm, TiffType::u16, {50});
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.date_time_org_subsecs, "");
         EXPECT_STREQ(r.info()->metadata.date_time_subsecs, "");
         EXPECT_EQ(r.info()->metadata.focal_length35mm, 50);
       }},
      {"Owner, serial and lens texts",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_ascii(TiffTag::kCameraOwnerName, "Owner Name");
         ifd.set_ascii(TiffTag::kBodySerialNumber, "SN1");
         ifd.set_ascii(TiffTag::kLensMake, "Lens Maker");
         // At 70 characters the name is longer than lens_name_str can take, so the two fields that
         // receive it must differ.
         ifd.set_ascii(TiffTag::kLensModel, std::string(70, 'L'));
         ifd.set_ascii(TiffTag::kLensSerialNumber, "0042");
       },
       [](RecordOnBytes& r) {
         EXPECT_STREQ(r.info()->metadata.camera_owner_name, "Owner Name");
         EXPECT_STREQ(r.info()->metadata.body_serial_number, "SN1");
         EXPECT_STREQ(r.info()->metadata.lens_make, "Lens Maker");
         EXPECT_EQ(std::string(r.info()->metadata.lens_model), std::string(70, 'L'));
         // This copy is cut to 63 characters, which with a NUL makes 64 bytes, while lens_model
         // above keeps all 70.
         EXPECT_EQ(std::string(r.info()->metadata.lens_name_str), std::string(63, 'L'));
         EXPECT_STREQ(r.info()->metadata.lens_serial_number, "0042");
       }},
      {"LensModel of count 1 stores nothing",
       [](TiffIfd& ifd, ByteOrder) { ifd.set_ascii(TiffTag::kLensModel, ""); },
       [](RecordOnBytes& r) {
         // The pointer stays null when nothing is stored, so code that uses lens_model has to
         // allow for null.
         EXPECT_EQ(r.info()->metadata.lens_model, nullptr);
         EXPECT_STREQ(r.info()->metadata.lens_name_str, "");
       }},
      {"Lens specification skips values with a zero denominator",
       [](TiffIfd& ifd, ByteOrder) {
         // The first three values divide to 24, 70 and 28 / 10 = 2.8. The last is 0/0 and must not
         // be divided.
         ifd.set_rationals(TiffTag::kLensSpecification, {{24, 1}, {70, 1}, {28, 10}, {0, 0}});
       },
       [](RecordOnBytes& r) {
         EXPECT_FLOAT_EQ(r.info()->metadata.lens_specification[0], 24);
         EXPECT_FLOAT_EQ(r.info()->metadata.lens_specification[1], 70);
         EXPECT_FLOAT_EQ(r.info()->metadata.lens_specification[2], 2.8f);
         // The preset 9 is still there. A preset other than zero tells a skipped value apart from
         // a zero that was written.
         EXPECT_FLOAT_EQ(r.info()->metadata.lens_specification[3], 9);
       },
       [](_QVImageInfo* info) { info->metadata.lens_specification[3] = 9; }},
      {"The maker-note tag is left to the EXIF reader",
       [](TiffIfd& ifd, ByteOrder) {
         // Forty bytes do not fit in the entry, so the note lies at an offset; the entry after it
         // must still be read correctly.
         ifd.set_bytes(TiffTag::kMakerNote, TiffType::undefined, std::vector<uint8_t>(40, 7));
         ifd.set(TiffTag::kFocalLengthIn35mmFilm, TiffType::u16, {35});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->metadata.focal_length35mm, 35); }},
  };
}

// Cases for tags that belong to one camera maker. Many of them depend on something else in the
// record, such as the make, an earlier tag or a value already found, so the order in which entries
// are added matters.
std::vector<TagCase> maker_cases() {
  return {
      {"Imacon data marks a Hasselblad",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kImaconData, 7, 30000, 4096); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->is_hasselblad_imacon_fff, 1);
         // The raw entry's count becomes the data length and its value field the data offset.
         EXPECT_EQ(r.info()->data_length, 30000u);
         EXPECT_EQ(r.info()->data_offset, 4096);
         // The directory has no make entry, so the name comes from the presence of the Imacon tag.
         EXPECT_STREQ(r.info()->metadata.make, "Hasselblad");
       }},
      {"Imacon image information of a rotated CFA image",
       [](TiffIfd& ifd, ByteOrder order) {
         // 1000 bytes are far fewer than the 30000 that full RGB needs for 100 x 50, so the data
         // counts as a CFA image.
         ifd.add_raw(TiffTag::kImaconData, 7, 1000, 4096);
         // The block is stored as a payload, and the entry holds its offset as a LONG.
         ifd.set_offsets(TiffTag::kImaconImageInformation, TiffType::u32, {ifd.add_payload(imacon_block(order))});
       },
       [](RecordOnBytes& r) {
         const _QVImageInfo* info = r.info();
         EXPECT_EQ(info->metadata.iso_speed[0], 100u);
         EXPECT_EQ(info->geometry.raw_width, 100);
         EXPECT_EQ(info->geometry.raw_height, 50);
         // The margins are recorded but not taken off: width and height still equal the raw size.
         EXPECT_EQ(info->geometry.width, 100);
         EXPECT_EQ(info->geometry.height, 50);
         EXPECT_EQ(info->geometry.left_trim, 1);
         EXPECT_EQ(info->geometry.bottom_trim, 4);
         EXPECT_FLOAT_EQ(info->colour.camera_red, 2.0f);
         EXPECT_FLOAT_EQ(info->colour.camera_blue, 1.5f);
         // A CFA image keeps its stored shape and leaves the turn to the orientation; 6 is a
         // quarter turn clockwise for display.
         EXPECT_EQ(info->metadata.orientation, 6);
         // The thumbnail has an orientation of its own, and it stays upright while the main image
         // is turned.
         EXPECT_EQ(info->thumbnail.thumb_orientation, 1);
         EXPECT_EQ(info->filters, kFiltersUndecided);
       }},
      {"Imacon full RGB data is stored upright",
       [](TiffIfd& ifd, ByteOrder order) {
         // Three 16-bit samples per pixel take 6 bytes, so 100 x 50 pixels make 30000 bytes. This
         // length is what separates full RGB from the CFA case, as the information block is the
         // same.
         ifd.add_raw(TiffTag::kImaconData, 7, 100 * 50 * 6, 4096);
         ifd.set_offsets(TiffTag::kImaconImageInformation, TiffType::u32, {ifd.add_payload(imacon_block(order))});
       },
       [](RecordOnBytes& r) {
         // Width and height change places, 100 x 50 becoming 50 x 100. The orientation is then 1,
         // so that the turn is not applied a second time.
         EXPECT_EQ(r.info()->geometry.width, 50);
         EXPECT_EQ(r.info()->geometry.height, 100);
         EXPECT_EQ(r.info()->filters, kFiltersNone);
         EXPECT_EQ(r.info()->metadata.orientation, 1);
       }},
      {"Imacon image information without Imacon data is ignored",
       [](TiffIfd& ifd, ByteOrder order) {
         // The block is the valid one used above; only the Imacon data entry that should come
         // before it is absent.
         ifd.set_offsets(TiffTag::kImaconImageInformation, TiffType::u32, {ifd.add_payload(imacon_block(order))});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->geometry.raw_width, 0); }},
      {"Preview pointer",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kPreviewPointer, 7, 5000, 1234); },
       [](RecordOnBytes& r) {
         // The value field gives the position and the count gives the length, as for the Imacon
         // data.
         EXPECT_EQ(r.info()->thumbnail.thumb_offset, 1234);
         EXPECT_EQ(r.info()->thumbnail.thumb_length, 5000u);
       }},
      {"A preview already found stays",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(TiffTag::kPreviewPointer, 7, 5000, 1234); },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->thumbnail.thumb_offset, 99); },
       [](_QVImageInfo* info) { info->thumbnail.thumb_offset = 99; }},
      {"Sinar text gives the neutral balance",
       [](TiffIfd& ifd, ByteOrder) {
         // The balance stands on a line between others and is read as red, green and blue. The
         // plus sign before 2.25 has to be accepted as part of the number.
         ifd.set_ascii(TiffTag::kSinarText, "Camera Sinar\nNeutral 1.5 1 +2.25\nOther 3");
       },
       [](RecordOnBytes& r) {
         EXPECT_FLOAT_EQ(r.info()->colour.camera_red, 1.5f);
         EXPECT_FLOAT_EQ(r.info()->colour.camera_green, 1.0f);
         EXPECT_FLOAT_EQ(r.info()->colour.camera_blue, 2.25f);
       }},
      {"Sinar text that is not ASCII, or without a neutral line, changes nothing",
       [](TiffIfd& ifd, ByteOrder) {
         // The neutral line follows a line break, so the text would count if its type were ASCII.
         // Only the type U8 keeps it out.
         const std::string text = "x\nNeutral 3 3 3";
         ifd.set_bytes(TiffTag::kSinarText, TiffType::u8, std::vector<uint8_t>(text.begin(), text.end()));
         // The type is right here, but the word opens the text with no line break before it, and
         // that does not count as a neutral line.
         ifd.set_ascii(TiffTag::kSinarText2, "Neutral 4 4 4");
       },
       [](RecordOnBytes& r) { EXPECT_FLOAT_EQ(r.info()->colour.camera_red, 0.0f); }},
      {"Hasselblad mark names an unnamed make only",
       [](TiffIfd& ifd, ByteOrder) {
         // The make is added before the mark, so the mark finds a name in place and must leave it.
         ifd.set_ascii(TiffTag::kMake, "Imacon");
         ifd.set(TiffTag::kHasselbladMark, TiffType::u32, {1});
       },
       [](RecordOnBytes& r) { EXPECT_STREQ(r.info()->metadata.make, "Imacon"); }},
      {"Kodak P-series data position and the tag that names its loader",
       [](TiffIfd& ifd, ByteOrder order) {
         // Only two fields of the block matter, at 16 and 48; the rest stays zero.
         BlockWriter block(64, order);
         block.put(16, 1000, 4);
         block.put(48, 24, 4);
         ifd.set_offsets(TiffTag::kKodakPSeriesData, TiffType::u32, {ifd.add_payload(block.bytes())});
       },
       [](RecordOnBytes& r) {
         // The position is the sum of both fields: 1000 + 24 = 1024.
         EXPECT_EQ(r.info()->data_offset, 1024);
         EXPECT_EQ(r.info()->loader_tag, TiffTag::kKodakPSeriesData);
       }},
      {"Samsung row table: one LONG names the table and its loader",
       [](TiffIfd& ifd, ByteOrder) { ifd.set(kSamsungStripOffsetTag, TiffType::u32, {4660}); },
       [](RecordOnBytes& r) {
         // A failed ASSERT ends the check here, before strip_offsets is indexed; the next case
         // shows that it can be null.
         ASSERT_EQ(r.info()->strip_count, 1);
         EXPECT_EQ(r.info()->strip_offsets[0], 4660);
         EXPECT_EQ(r.info()->loader_tag, kSamsungStripOffsetTag);
       }},
      {"Samsung row table of another type or count is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // Each entry breaks one condition: this one has the right count but is a SHORT, the next
         // is a LONG but has count 2.
         ifd.set(kSamsungStripOffsetTag, TiffType::u16, {4660});
         ifd.add_raw(kSamsungStripOffsetTag, 4, 2, 8);
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->strip_offsets, nullptr);
         EXPECT_EQ(r.info()->loader_tag, TiffTag{});
       }},
      {"Sinar profile",
       [](TiffIfd& ifd, ByteOrder) {
         // The make is added ahead of the profile because the profile tag is accepted only for
         // this make.
         ifd.set_ascii(TiffTag::kMake, "Sinar");
         ifd.set_bytes(TiffTag::kSinarIccProfile, TiffType::u8, srgb_profile_bytes());
       },
       [](RecordOnBytes& r) {
         // Both results are needed: the opened profile and the bytes it came from.
         EXPECT_NE(r.info()->colour.embedded_icc_profile1, nullptr);
         EXPECT_NE(r.info()->colour.embedded_icc_profile_data1, nullptr);
       }},
      {"The Sinar profile tag of another make is ignored",
       [](TiffIfd& ifd, ByteOrder) {
         // The same valid profile as above, so only the absent make can be the reason it is
         // ignored.
         ifd.set_bytes(TiffTag::kSinarIccProfile, TiffType::u8, srgb_profile_bytes());
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->colour.embedded_icc_profile1, nullptr); }},
  };
}

// Takes the case runner from the shared base and adds only a suite name; the parameter is the byte
// order.
class ExifRangeTags : public tiff_test::TagTableTest {};

TEST_P(ExifRangeTags, ExifValues) { run(exif_range_value_cases()); }
TEST_P(ExifRangeTags, MakerTags) { run(maker_cases()); }

// Two directories in a chain both carry a metering mode. The first has 2 and the second 5, and the
// later one must not replace the earlier.
TEST_P(ExifRangeTags, TheFirstMeteringModeOfTheFileStays) {
  TiffBuilder tiff(GetParam());
  TiffIfd& first = tiff.add_ifd();
  first.set(TiffTag::kMeteringMode, TiffType::u16, {2});
  // 0x9207 is the EXIF number of the metering mode, the same tag as in the first directory.
  first.add_next().set(0x9207, TiffType::u16, {5});
  RecordOnBytes record(tiff);
  // Starts at the first directory and follows the chain, so both entries are met in one call.
  read_tiff_ifd_chain(0, record.first_ifd_offset(), record.info());
  EXPECT_EQ(record.info()->metadata.metering_mode, 2);
}

// Runs each test above once per byte order and names the runs after the order.
INSTANTIATE_TEST_SUITE_P(BothOrders, ExifRangeTags,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
