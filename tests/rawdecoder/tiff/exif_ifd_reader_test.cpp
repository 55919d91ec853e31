/*
 * Checks how the entries of an EXIF IFD end up in the fields of _QVImageInfo, using small TIFF
 * files built in memory and one real DNG. The table tests share one path: a case writes tags into
 * a fresh IFD, may put values into the record first, has the IFD read as EXIF, and then looks at
 * the record. Both byte orders go through that path, so a value read with the wrong order shows up
 * as a mismatch. Cases that need a child IFD, a byte layout that depends on the order, or a maker
 * note have their own tests further down. Order matters throughout, because values already in the
 * record decide whether several tags are taken, ignored or derived.
 */
#include "rawdecoder/tiff/exif_ifd_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

using namespace makernote_test;

// One row of the table. write fills the IFD, prepare seeds the record before the read, and check
// sees the record afterwards. prepare stays empty for cases that need nothing in the record, which
// is why it comes last and has a default.
struct ExifTagCase {
  const char* name;
  std::function<void(TiffIfd&)> write;
  std::function<void(const _QVImageInfo&)> check;
  Prepare prepare = {};
};

// Builds a prepare step for tags whose handling depends on the camera maker. The lambda keeps the
// pointer and not the text, so name must outlive the table; string literals do.
Prepare make(const char* name) {
  return [name](_QVImageInfo* info) { copy_text(info->metadata.make, name); };
}

// Takes a std::string because a user comment has NUL bytes in its character code. Callers must
// pass the length when they build the string, or it would end at the first NUL.
std::vector<uint8_t> comment(std::string code_and_text) {
  return {code_and_text.begin(), code_and_text.end()};
}

// One case per tag (or a few, where a tag has conditions).
std::vector<ExifTagCase> tag_cases() {
  return {
      {"Orientation", [](TiffIfd& e) { e.set(TiffTag::kOrientation, TiffType::u16, {6}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.orientation, 6); }},
      {"ExposureTimeGivesTheShutterSpeed",
       [](TiffIfd& e) {
         // The derived shutter speed is a fraction over 100 and is cut, not rounded: 7.9658 * 100
         // = 796.58 gives 796.
         e.set_rationals(TiffTag::kExposureTime, {{1, 250}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.exposure_time[0], 1u);
         EXPECT_EQ(i.metadata.exposure_time[1], 250u);
         EXPECT_EQ(i.metadata.shutter_speed[0], 796);  // -log2(1/250) = 7.966
         EXPECT_EQ(i.metadata.shutter_speed[1], 100);
       }},
      {"ShutterSpeedValueReplacesTheDerivedOne",
       [](TiffIfd& e) {
         // The exposure time alone would leave 796/100, so -3/1 can come only from the second tag.
         // The negative number also shows that the fraction is read as signed.
         e.set_rationals(TiffTag::kExposureTime, {{1, 250}});
         e.set_srationals(TiffTag::kShutterSpeedValue, {{-3, 1}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.shutter_speed[0], -3);
         EXPECT_EQ(i.metadata.shutter_speed[1], 1);
       }},
      {"ExposureTimeOfZeroDerivesNothing",
       [](TiffIfd& e) {
         // The logarithm of zero is not finite, so no shutter speed may be derived. The fraction
         // 0/1 itself is still stored, and a denominator of 0 in shutter_speed shows that it was
         // left unset.
         e.set_rationals(TiffTag::kExposureTime, {{0, 1}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.exposure_time[1], 1u);
         EXPECT_EQ(i.metadata.shutter_speed[1], 0);
       }},
      {"PentaxMultiShotKeepsItsExposure",
       [](TiffIfd& e) {
         // Both tags must be ignored here: 1/250 would otherwise fill exposure_time, and either
         // tag would overwrite the 5/1 that was put into shutter_speed.
         e.set_rationals(TiffTag::kExposureTime, {{1, 250}});
         e.set_srationals(TiffTag::kShutterSpeedValue, {{-3, 1}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.exposure_time[1], 0u);
         EXPECT_EQ(i.metadata.shutter_speed[0], 5);
       },
       [](_QVImageInfo* info) {
         // This value makes the reader pass over the exposure tags. It has to be in the record
         // before the EXIF IFD is read.
         info->pentax.pentax_raw_type = 6;
         info->metadata.shutter_speed[0] = 5;
         info->metadata.shutter_speed[1] = 1;
       }},
      {"FNumberGivesTheAperture",
       [](TiffIfd& e) {
         // 56/10 is kept as written, while the aperture is derived over 1000 and cut: 2 *
         // log2(5.6) * 1000 = 4970.85 gives 4970.
         e.set_rationals(TiffTag::kFNumber, {{56, 10}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.f_number[0], 56u);
         EXPECT_EQ(i.metadata.aperture[0], 4970u);  // 2 log2(5.6) = 4.9709
         EXPECT_EQ(i.metadata.aperture[1], 1000u);
       }},
      {"FNumberBelowOneLeavesTheApertureUnset",
       [](TiffIfd& e) {
         // For 0.5 the formula gives 2 * log2(0.5) = -2. Such a negative aperture is not stored,
         // so its denominator stays 0, although the f-number is.
         e.set_rationals(TiffTag::kFNumber, {{5, 10}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.f_number[0], 5u);
         EXPECT_EQ(i.metadata.aperture[1], 0u);
       }},
      {"FNumberKeepsAGivenAperture",
       [](TiffIfd& e) {
         e.set_rationals(TiffTag::kFNumber, {{56, 10}});
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.aperture[0], 3u); },
       [](_QVImageInfo* info) {
         // A complete fraction, 3/1, counts as a given aperture. Deriving one from 56/10
         // regardless would turn the 3 into 4970.
         info->metadata.aperture[0] = 3;
         info->metadata.aperture[1] = 1;
       }},
      {"ExposureProgramWhenUnset",
       [](TiffIfd& e) { e.set(TiffTag::kExposureProgram, TiffType::u16, {3}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.exposure_program, 3); }},
      {"ExposureProgramKeepsAnEarlierValue",
       [](TiffIfd& e) { e.set(TiffTag::kExposureProgram, TiffType::u16, {3}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.exposure_program, 1); },
       [](_QVImageInfo* info) { info->metadata.exposure_program = 1; }},
      {"IsoAsOneShort",
       [](TiffIfd& e) { e.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {400}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.iso_speed[0], 400u); }},
      {"IsoAsTwoShorts",
       [](TiffIfd& e) {
         // Two shorts fill the entry's four-byte value field exactly, so this is the largest count
         // of shorts that needs no offset.
         e.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {400, 800});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.iso_speed[0], 400u);
         EXPECT_EQ(i.metadata.iso_speed[1], 800u);
       }},
      {"IsoAsThreeShorts",
       [](TiffIfd& e) {
         // Three shorts take six bytes, so the entry holds an offset to them instead of the
         // values.
         e.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {1, 2, 3});
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.iso_speed[2], 3u); }},
      {"IsoAsLongs",
       [](TiffIfd& e) {
         // 102400 does not fit in 16 bits, so reading the entry as shorts would give a wrong first
         // value. Three longs also lie at an offset, and the third one shows that the whole array
         // is read.
         e.set(TiffTag::kPhotographicSensitivity, TiffType::u32, {102400, 5, 6});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.iso_speed[0], 102400u);
         EXPECT_EQ(i.metadata.iso_speed[2], 6u);
       }},
      {"SensitivityValues",
       [](TiffIfd& e) {
         // Each tag gets a different number, so two swapped destinations would fail. kIsoSpeed
         // goes to iso_speed_v23 and not to the iso_speed array that the photographic sensitivity
         // fills.
         e.set(TiffTag::kSelfTimerMode, TiffType::u16, {2});
         e.set(TiffTag::kSensitivityType, TiffType::u16, {3});
         e.set(TiffTag::kStandardOutputSensitivity, TiffType::u32, {100});
         e.set(TiffTag::kRecommendedExposureIndex, TiffType::u32, {200});
         e.set(TiffTag::kIsoSpeed, TiffType::u32, {300});
         e.set(TiffTag::kIsoSpeedLatitudeYyy, TiffType::u32, {400});
         e.set(TiffTag::kIsoSpeedLatitudeZzz, TiffType::u32, {500});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.self_timer_mode, 2);
         EXPECT_EQ(i.metadata.sensitivity_type, 3);
         EXPECT_EQ(i.metadata.standard_output_sensitivity, 100u);
         EXPECT_EQ(i.metadata.recommended_exposure_index, 200u);
         EXPECT_EQ(i.metadata.iso_speed_v23, 300u);
         EXPECT_EQ(i.metadata.iso_speed_latitude_yyy, 400u);
         EXPECT_EQ(i.metadata.iso_speed_latitude_zzz, 500u);
       }},
      {"Dates",
       [](TiffIfd& e) {
         // The two dates differ by one second to tell their fields apart: the original date goes
         // to date_time_org, the digitized one to date_time.
         e.set_ascii(TiffTag::kDateTimeOriginal, "2019:06:06 07:29:51");
         e.set_ascii(TiffTag::kDateTimeDigitized, "2019:06:06 07:29:52");
       },
       [](const _QVImageInfo& i) {
         EXPECT_STREQ(i.metadata.date_time_org, "2019:06:06 07:29:51");
         EXPECT_STREQ(i.metadata.date_time, "2019:06:06 07:29:52");
         EXPECT_EQ(i.metadata.timestamp, 1);
       }},
      {"ADateOfCount24IsSkippedAndTheNextEntryRead",
       [](TiffIfd& e) {
         // The text has 23 characters, and its closing NUL makes the count 24. Skipping it must
         // still leave the reader at the start of the next entry, which the second date proves.
         e.set_ascii(TiffTag::kDateTimeOriginal, "2019:06:06 07:29:51 UTC");
         e.set_ascii(TiffTag::kDateTimeDigitized, "2019:06:06 07:29:52");
       },
       [](const _QVImageInfo& i) {
         EXPECT_STREQ(i.metadata.date_time_org, "");
         EXPECT_STREQ(i.metadata.date_time, "2019:06:06 07:29:52");
       }},
      {"Rationals",
       [](TiffIfd& e) {
         // Fractions are stored as written and not reduced: 40/10 stays 40 over 10. With no
         // f-number in the IFD, the aperture here comes straight from its own tag.
         e.set_rationals(TiffTag::kApertureValue, {{40, 10}});
         e.set_srationals(TiffTag::kExposureBiasValue, {{-1, 3}});
         e.set_rationals(TiffTag::kMaxApertureValue, {{30, 10}});
         e.set_rationals(TiffTag::kSubjectDistance, {{5, 2}});
         e.set_rationals(TiffTag::kFocalLength, {{650, 10}});
         e.set_rationals(TiffTag::kFlashEnergy, {{7, 1}});
         e.set_rationals(TiffTag::kExposureIndex, {{200, 1}});
         e.set_rationals(TiffTag::kDigitalZoomRatio, {{3, 2}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.aperture[0], 40u);
         EXPECT_EQ(i.metadata.exposure_bias[0], -1);
         EXPECT_EQ(i.metadata.exposure_bias[1], 3);
         EXPECT_EQ(i.metadata.max_aperture[0], 30u);
         EXPECT_EQ(i.metadata.subj_distance[1], 2u);
         EXPECT_EQ(i.metadata.focal_length[0], 650u);
         EXPECT_EQ(i.metadata.flash_energy[0], 7u);
         EXPECT_EQ(i.metadata.exposure_index[0], 200u);
         EXPECT_EQ(i.metadata.digital_zoom[0], 3u);
         EXPECT_EQ(i.metadata.digital_zoom[1], 2u);
       }},
      {"Shorts",
       [](TiffIfd& e) {
         e.set(TiffTag::kLightSource, TiffType::u16, {21});
         e.set(TiffTag::kFlash, TiffType::u16, {16});
         e.set(TiffTag::kWhiteBalance, TiffType::u16, {1});
         e.set(TiffTag::kFocalLengthIn35mmFilm, TiffType::u16, {28});
         e.set(TiffTag::kSceneCaptureType, TiffType::u16, {2});
         e.set(TiffTag::kSubjectDistanceRange, TiffType::u16, {3});
         e.set(TiffTag::kSensingMethod, TiffType::u16, {2});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.light_source, 21);
         EXPECT_EQ(i.metadata.flash, 16);
         EXPECT_EQ(i.metadata.white_balance, 1);
         EXPECT_EQ(i.metadata.focal_length35mm, 28);
         EXPECT_EQ(i.metadata.scene_capture_type, 2);
         EXPECT_EQ(i.metadata.subj_distance_range, 3);
         EXPECT_EQ(i.metadata.sensing_method, 2);
       }},
      {"SensingMethodOfTiffEp",
       [](TiffIfd& e) { e.set(TiffTag::kTiffEpSensingMethod, TiffType::u16, {7}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.sensing_method, 7); }},
      {"WhiteBalanceReplacesAnEarlierValue",
       [](TiffIfd& e) { e.set(TiffTag::kWhiteBalance, TiffType::u16, {0}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.white_balance, 0); },
       [](_QVImageInfo* info) { info->metadata.white_balance = 1; }},
      {"MeteringAndExposureModesKeepEarlierValues",
       [](TiffIfd& e) {
         // Unlike white balance, which is overwritten, these two modes give way to what the record
         // already holds.
         e.set(TiffTag::kMeteringMode, TiffType::u16, {5});
         e.set(TiffTag::kExposureMode, TiffType::u16, {1});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.metering_mode, 2);
         EXPECT_EQ(i.metadata.exposure_mode, 0);
       },
       [](_QVImageInfo* info) {
         info->metadata.metering_mode = 2;
         // Zero counts as an earlier value here: it keeps out the 1 from the tag. The mark for an
         // unset exposure mode must therefore be something other than zero, or this case and the
         // next could not both hold.
         info->metadata.exposure_mode = 0;
       }},
      {"MeteringAndExposureModesWhenUnset",
       [](TiffIfd& e) {
         e.set(TiffTag::kMeteringMode, TiffType::u16, {5});
         e.set(TiffTag::kExposureMode, TiffType::u16, {1});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.metering_mode, 5);
         EXPECT_EQ(i.metadata.exposure_mode, 1);
       }},
      {"SubSecondsInPlaceAndAtTheirOffset",
       [](TiffIfd& e) {
         // "123" and its NUL take four bytes and sit in the value field, while "45678" needs six
         // and is stored at an offset. The two ways of finding the text are thus both covered.
         e.set_ascii(TiffTag::kSubSecTimeOriginal, "123");
         e.set_ascii(TiffTag::kSubSecTimeDigitized, "45678");
       },
       [](const _QVImageInfo& i) {
         EXPECT_STREQ(i.metadata.date_time_org_subsecs, "123");
         EXPECT_STREQ(i.metadata.date_time_subsecs, "45678");
       }},
      {"SubSecondsOfCount24AreSkipped",
       [](TiffIfd& e) {
         // 23 digits and the closing NUL give a count of 24, as in the date case. The second tag
         // shows that the entries after a skipped one are still read.
         e.set_ascii(TiffTag::kSubSecTimeOriginal, std::string(23, '9'));
         e.set_ascii(TiffTag::kSubSecTimeDigitized, "45");
       },
       [](const _QVImageInfo& i) {
         EXPECT_STREQ(i.metadata.date_time_org_subsecs, "");
         EXPECT_STREQ(i.metadata.date_time_subsecs, "45");
       }},
      {"FocalPlaneResolutionSetsInchesWhenNoUnitCameFirst",
       [](TiffIfd& e) {
         // No unit tag is present, so the 2 that is checked must have been set while reading a
         // resolution.
         e.set_rationals(TiffTag::kFocalPlaneXResolution, {{4000, 1}});
         e.set_rationals(TiffTag::kFocalPlaneYResolution, {{3000, 1}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.focal_plane_x_resolution[0], 4000u);
         EXPECT_EQ(i.metadata.focal_plane_y_resolution[0], 3000u);
         EXPECT_EQ(i.metadata.focal_plane_units, 2);
       }},
      {"FocalPlaneResolutionUnitAlwaysWins",
       [](TiffIfd& e) {
         // The record starts with 4 and a resolution alone would suggest 2, so a result of 3 can
         // come only from the unit tag.
         e.set_rationals(TiffTag::kFocalPlaneXResolution, {{4000, 1}});
         e.set(TiffTag::kFocalPlaneResolutionUnit, TiffType::u16, {3});
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.focal_plane_units, 3); },
       [](_QVImageInfo* info) { info->metadata.focal_plane_units = 4; }},
      {"FileSourceAndSceneType",
       [](TiffIfd& e) {
         e.set_bytes(TiffTag::kFileSource, TiffType::undefined, std::vector<uint8_t>{3});
         e.set_bytes(TiffTag::kSceneType, TiffType::undefined, std::vector<uint8_t>{1});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.file_source, 3);
         EXPECT_EQ(i.metadata.scene_type, 1);
       }},
      {"PixelDimensionsOfKodakFiles",
       [](TiffIfd& e) {
         // The two dimensions use different types on purpose, as both short and long are accepted.
         // 70000 is above 65535 and would be cut if the long were read as a short.
         e.set(TiffTag::kPixelXDimension, TiffType::u16, {3000});
         e.set(TiffTag::kPixelYDimension, TiffType::u32, {70000});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.geometry.width, 3000);
         EXPECT_EQ(i.geometry.height, 70000);
       },
       make("EASTMAN KODAK COMPANY")},
      {"PixelDimensionsOfOtherFilesAreIgnored",
       [](TiffIfd& e) { e.set(TiffTag::kPixelXDimension, TiffType::u16, {3000}); },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.geometry.width, 0); }, make("Canon")},
      {"Strings",
       [](TiffIfd& e) {
         e.set_ascii(TiffTag::kCameraOwnerName, "Jane Doe");
         e.set_ascii(TiffTag::kBodySerialNumber, "033024001432");
         e.set_ascii(TiffTag::kLensMake, "Can");  // in the value field
         e.set_ascii(TiffTag::kLensSerialNumber, "00001066ba");
       },
       [](const _QVImageInfo& i) {
         EXPECT_STREQ(i.metadata.camera_owner_name, "Jane Doe");
         EXPECT_STREQ(i.metadata.body_serial_number, "033024001432");
         EXPECT_STREQ(i.metadata.lens_make, "Can");
         EXPECT_STREQ(i.metadata.lens_serial_number, "00001066ba");
       }},
      {"StringsKeepEveryByteOfTheirCount",
       [](TiffIfd& e) {
         // These five bytes have no closing NUL. The reader must end the string itself, without
         // giving up the last character to do so.
         e.set_bytes(TiffTag::kBodySerialNumber, TiffType::ascii,
                     std::vector<uint8_t>{'1', '2', '3', '4', '5'});
       },
       [](const _QVImageInfo& i) { EXPECT_STREQ(i.metadata.body_serial_number, "12345"); }},
      {"StringsBelowCountTwoAreIgnored",
       [](TiffIfd& e) {
         // A single byte is too short to be taken even though it is a printable character. The
         // pointer stays null; it does not become an empty string.
         e.set_bytes(TiffTag::kLensMake, TiffType::ascii, std::vector<uint8_t>{'X'});
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.lens_make, nullptr); }},
      {"LensModel", [](TiffIfd& e) { e.set_ascii(TiffTag::kLensModel, "EF24-105mm f/4L IS USM"); },
       [](const _QVImageInfo& i) {
         // The lens model is the one string here that fills two fields, so a change to either has
         // to keep both in step.
         EXPECT_STREQ(i.metadata.lens_model, "EF24-105mm f/4L IS USM");
         EXPECT_STREQ(i.metadata.lens_name_str, "EF24-105mm f/4L IS USM");
       }},
      {"LensModelOfOneCharacterIsDropped",
       [](TiffIfd& e) { e.set_ascii(TiffTag::kLensModel, "-"); },
       [](const _QVImageInfo& i) {
         // "-" and its NUL have count 2, so the lower limit on the count does not catch it.
         // Dropping it must also spare lens_name_str, which may already hold a better name from
         // elsewhere.
         EXPECT_EQ(i.metadata.lens_model, nullptr);
         EXPECT_STREQ(i.metadata.lens_name_str, "kept");
       },
       [](_QVImageInfo* info) { copy_text(info->metadata.lens_name_str, "kept"); }},
      {"LensSpecification",
       [](TiffIfd& e) {
         // Each fraction becomes a float, for example 8/2 = 4.0. The third has a zero denominator
         // and is not divided, so the 9.0 put there beforehand remains.
         e.set_rationals(TiffTag::kLensSpecification, {{24, 1}, {105, 1}, {0, 0}, {8, 2}});
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.metadata.lens_specification[0], 24.0f);
         EXPECT_EQ(i.metadata.lens_specification[1], 105.0f);
         EXPECT_EQ(i.metadata.lens_specification[2], 9.0f);  // a zero denominator keeps the value
         EXPECT_EQ(i.metadata.lens_specification[3], 4.0f);
       },
       [](_QVImageInfo* info) { info->metadata.lens_specification[2] = 9.0f; }},
      {"UserComment",
       [](TiffIfd& e) {
         // Eight bytes of character code come before the five letters, hence the length of 13. The
         // code is removed and "Hello" alone is stored.
         e.set_bytes(TiffTag::kUserComment, TiffType::undefined,
                     comment(std::string("ASCII\0\0\0Hello", 13)));
       },
       [](const _QVImageInfo& i) { EXPECT_STREQ(i.metadata.user_comment, "Hello"); }},
      {"UserCommentOfAnotherTypeIsIgnored",
       [](TiffIfd& e) {
         // The bytes are the same as in the case above, so the entry's type alone causes the tag
         // to be ignored.
         e.set_bytes(TiffTag::kUserComment, TiffType::ascii,
                     comment(std::string("ASCII\0\0\0Hello", 13)));
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.user_comment, nullptr); }},
      {"SinarProfile",
       [](TiffIfd& e) {
         // The tag is taken as a profile only when the make says Sinar, and two pointers are then
         // filled.
         e.set_bytes(TiffTag::kSinarIccProfile, TiffType::undefined,
                     tiff_test::srgb_profile_bytes());
       },
       [](const _QVImageInfo& i) {
         EXPECT_NE(i.colour.embedded_icc_profile1, nullptr);
         EXPECT_NE(i.colour.embedded_icc_profile_data1, nullptr);
       },
       make("Sinar AG")},
      {"SinarProfileThatIsNoProfile",
       [](TiffIfd& e) {
         // 200 bytes are more than the 128 of an ICC header, so the data is refused for its
         // content and not for being too short. Neither pointer may be left set in that case.
         e.set_bytes(TiffTag::kSinarIccProfile, TiffType::undefined, std::vector<uint8_t>(200, 7));
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.colour.embedded_icc_profile1, nullptr);
         EXPECT_EQ(i.colour.embedded_icc_profile_data1, nullptr);
       },
       make("Sinar AG")},
      {"ProfileTagOfOtherMakers",
       [](TiffIfd& e) {
         e.set_bytes(TiffTag::kSinarIccProfile, TiffType::undefined,
                     tiff_test::srgb_profile_bytes());
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.colour.embedded_icc_profile1, nullptr); },
       make("Canon")},
      {"MakerNoteIsMarked",
       [](TiffIfd& e) {
         // Zero bytes under an unknown make give no maker data to read. The flag is set all the
         // same, so it tells that the tag was present and not that its content was understood.
         e.set_bytes(TiffTag::kMakerNote, TiffType::undefined, std::vector<uint8_t>(16, 0));
       },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.has_exif_makernote, 1); }, make("Unknown")},
      {"TagsOutsideTheTableAreSkipped",
       [](TiffIfd& e) {
         e.set(TiffTag::kCompressedBitsPerPixel, TiffType::u32, {5});  // CompressedBitsPerPixel
         e.set(TiffTag::kTimeZoneOffset, TiffType::s16,
               {-60});  // a time-zone offset, read in IFD0 only
         // geometry.width is also where Kodak files put their pixel dimension, so a stray 7 there
         // would show that this tag had been read.
         e.set(TiffTag::kImageWidth, TiffType::u32, {7});
         e.set(TiffTag::kInteroperabilityIfd, TiffType::u16,
               {8});  // an interoperability pointer of the wrong type
       },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.kodak.kodak_cbpp, 0u);
         EXPECT_EQ(i.metadata.time_zone_offset[0], 0);
         EXPECT_EQ(i.geometry.width, 0);
       }},
  };
}

// Pairs a case with a byte order. It holds no state of its own, so each run starts from a new file
// and a new record.
class ExifIfdTag : public ::testing::TestWithParam<std::tuple<ExifTagCase, ByteOrder>> {};

TEST_P(ExifIfdTag, IsReadIntoTheRecord) {
  const auto& [c, order] = GetParam();
  TiffBuilder tiff(order);
  c.write(tiff.add_ifd());
  // The object returned by the read lives until the end of this full expression. That keeps the
  // record valid while check runs; splitting the line without storing the object would leave a
  // dangling reference.
  c.check(*read_first_ifd_as_exif(tiff, c.prepare)->info());
}

// Combine runs each case once per byte order. GoogleTest needs unique test names made of letters,
// digits and underscores, so a new case needs its own name without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Tags, ExifIfdTag,
                         ::testing::Combine(::testing::ValuesIn(tag_cases()),
                                            ::testing::Values(ByteOrder::little, ByteOrder::big)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == ByteOrder::little ? "_II"
                                                                                      : "_MM");
                         });

// Takes the byte order alone, for tests that build more than a single flat set of tags.
class ExifIfd : public ::testing::TestWithParam<ByteOrder> {};

// An interoperability IFD whose first entry is the index "R03" or "R98".
void add_interoperability(TiffIfd& exif, const char* index) {
  // The pointer has to be a u32 for the reader to follow it; the table has a case with a u16
  // pointer, which is skipped.
  TiffIfd& interoperability = exif.add_child(TiffTag::kInteroperabilityIfd, TiffType::u32);
  interoperability.set_ascii(0x0001, index);
}

TEST_P(ExifIfd, InteroperabilityIndexR03MeansAdobeRgbUnlessTheColourSpaceIsSrgb) {
  struct Case {
    const char* index;
    std::optional<int64_t> color_space;
    bool adobe_rgb;
  };
  // The rows separate the two conditions. R03 counts with an uncalibrated colour space (0xFFFF) or
  // with none at all, but not with 1, which is sRGB. The last row shows that 0xFFFF without R03 is
  // not enough.
  for (const Case& c : {Case{"R03", 0xFFFF, true}, Case{"R03", std::nullopt, true},
                        Case{"R03", 1, false}, Case{"R98", 0xFFFF, false}}) {
    TiffBuilder tiff(GetParam());
    TiffIfd& exif = tiff.add_ifd();
    // The colour space goes in ahead of the interoperability pointer, and a missing one is left
    // out altogether and not written as some default number.
    if (c.color_space) exif.set(TiffTag::kColorSpace, TiffType::u16, {*c.color_space});
    add_interoperability(exif, c.index);
    EXPECT_EQ(read_first_ifd_as_exif(tiff)->info()->colour.colorspaceIsAdobeRGB, c.adobe_rgb)
        << c.index << " " << c.color_space.value_or(-1);
  }
}

TEST_P(ExifIfd, CfaPatternOfTwoByTwo) {
  // Repeat columns and rows as 16-bit values in the file's order, then four colour bytes.
  const std::vector<uint8_t> repeat_2x2 = GetParam() == ByteOrder::little
                                              ? std::vector<uint8_t>{2, 0, 2, 0}
                                              : std::vector<uint8_t>{0, 2, 0, 2};
  std::vector<uint8_t> pattern = repeat_2x2;
  pattern.insert(pattern.end(), {0, 1, 1, 2});
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set_bytes(0xA302, TiffType::undefined, pattern);
  // Each colour takes two bits, the first one lowest: 0 + (1 << 2) + (1 << 4) + (2 << 6) = 148 =
  // 0x94. That byte is repeated to fill the 32 bits.
  EXPECT_EQ(read_first_ifd_as_exif(tiff)->info()->exif_cfa, 0x94949494u);

  std::vector<uint8_t> three_by_two = {0, 0, 0, 0, 0, 1, 1, 2, 0, 1};
  // Puts 3 columns and 2 rows into the low byte of each 16-bit count, which is the first byte in
  // little-endian files and the second in big-endian ones. The six colour bytes match that size,
  // so the pattern is well formed and is passed over only for its shape; the 7 must survive.
  three_by_two[GetParam() == ByteOrder::little ? 0 : 1] = 3;
  three_by_two[GetParam() == ByteOrder::little ? 2 : 3] = 2;
  TiffBuilder other(GetParam());
  other.add_ifd().set_bytes(0xA302, TiffType::undefined, three_by_two);
  auto record = read_first_ifd_as_exif(other, [](_QVImageInfo* info) { info->exif_cfa = 7; });
  EXPECT_EQ(record->info()->exif_cfa, 7u);
}

TEST_P(ExifIfd, AnEmptyIfdWritesNothing) {
  TiffBuilder tiff(GetParam());
  tiff.add_ifd();
  RecordOnBytes record(tiff);
  // The copy has to be taken after the record is set up and before the read. It copies pointers as
  // they are, so the comparison covers their addresses and not the text behind them.
  const _QVImageInfo before = *record.info();
  // Calls the reader directly, so that nothing but the read itself happens between the copy and
  // the comparison.
  read_exif_ifd(0, static_cast<uint32_t>(record.first_ifd_offset()), record.info());
  EXPECT_EQ(std::memcmp(&before, record.info(), sizeof before), 0);
}

TEST_P(ExifIfd, ACanonMakerNoteIsReadThroughTheTiffReader) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd0 = tiff.add_ifd();
  // The make has to be known before the maker note is reached, because it decides how the note is
  // read. This is why the test starts at IFD0 and does not read the EXIF IFD by itself.
  ifd0.set_ascii(TiffTag::kMake, "Canon");
  ifd0.set_ascii(TiffTag::kModel, "Canon EOS 5D Mark IV");
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 125}});
  test_support::MakerNoteLayout layout;
  // The note is written in the same byte order as the file around it.
  layout.order = GetParam();
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  // The last of the eight shorts, at index 7, is the 1 that is expected in canon_wb_index; the
  // zeros only bring it to that position.
  note.set(0x0004, TiffType::u16, {0, 0, 0, 0, 0, 0, 0, 1});
  note.set_ascii(0x0009, "Jane Doe");
  // The top bit is set, so the number must stay an unsigned 32-bit value all the way into
  // canon_model_id.
  note.set(0x0010, TiffType::u32, {0x80000349});
  // This entry is reached only if the reader returns to the EXIF IFD once the note's own entries
  // are done.
  exif.set(TiffTag::kWhiteBalance, TiffType::u16, {0});  // after the note
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const _QVImageInfo& i = *record.info();
  EXPECT_EQ(i.metadata.has_exif_makernote, 1);
  EXPECT_EQ(i.canon.canon_model_id, 0x80000349u);
  EXPECT_STREQ(i.metadata.artist, "Jane Doe");
  EXPECT_EQ(i.canon.canon_wb_index, 1);
  EXPECT_EQ(i.metadata.light_source, 1);
  EXPECT_EQ(i.metadata.white_balance, 0);  // the EXIF entry behind the note
  EXPECT_EQ(i.metadata.exposure_time[1], 125u);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExifIfd, ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

// The real file's EXIF values, as its bytes give them.
TEST(ExifIfdSample, CanonDngExposureAndLens) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  const std::vector<uint8_t> file = test_support::read_file_bytes(path);
  // Stops before the record is set up, so leaving the test here skips no release.
  ASSERT_FALSE(file.empty());
  _QVImageInfo info;
  // Clearing comes before the two calls that set defaults, so that their values are in place when
  // the entries are read.
  clear_image_info(&info);
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  // The record only borrows these bytes. The vector owns them and must stay alive and unchanged
  // until the last read.
  info.file_bytes = file.data();
  info.file_bytes_size = file.size();
  // No TIFF header is read in this test, so the byte order has to be given by hand. IFD0 is not
  // read either, which is why the offset below is a plain number.
  info.order = kByteOrderIntel;
  read_exif_ifd(0, 135380, &info);  // the EXIF IFD pointer's value in IFD0
  EXPECT_EQ(info.metadata.exposure_time[0], 1u);
  EXPECT_EQ(info.metadata.exposure_time[1], 60u);
  // 5906891/1000000 is the file's own value. One derived from 1/60 would be 590/100, so this shows
  // that the tag replaced it.
  EXPECT_EQ(info.metadata.shutter_speed[0], 5906891);
  EXPECT_EQ(info.metadata.shutter_speed[1], 1000000);
  EXPECT_EQ(info.metadata.f_number[0], 56u);
  // The aperture tag wins in the same way: f/5.6 alone would have given 4970.
  EXPECT_EQ(info.metadata.aperture[0], 4970854u);
  EXPECT_EQ(info.metadata.exposure_program, 3);
  EXPECT_EQ(info.metadata.iso_speed[0], 1000u);
  EXPECT_EQ(info.metadata.sensitivity_type, 2);
  EXPECT_EQ(info.metadata.recommended_exposure_index, 1000u);
  EXPECT_STREQ(info.metadata.date_time_org, "2019:06:06 07:29:51");
  EXPECT_EQ(info.metadata.max_aperture[0], 4u);
  EXPECT_EQ(info.metadata.metering_mode, 5);
  EXPECT_EQ(info.metadata.flash, 16);
  EXPECT_EQ(info.metadata.focal_length[0], 65u);
  EXPECT_STREQ(info.metadata.date_time_subsecs, "00");
  EXPECT_FALSE(info.colour.colorspaceIsAdobeRGB);
  EXPECT_EQ(info.metadata.focal_plane_x_resolution[0], 24903680u);
  // 3 comes from the unit tag, since the resolution tags by themselves would have set 2.
  EXPECT_EQ(info.metadata.focal_plane_units, 3);
  EXPECT_EQ(info.metadata.exposure_mode, 0);
  EXPECT_STREQ(info.metadata.body_serial_number, "033024001432");
  EXPECT_EQ(info.metadata.lens_specification[0], 24.0f);
  EXPECT_EQ(info.metadata.lens_specification[1], 105.0f);
  EXPECT_STREQ(info.metadata.lens_model, "EF24-105mm f/4L IS USM");
  EXPECT_STREQ(info.metadata.lens_name_str, "EF24-105mm f/4L IS USM");
  EXPECT_STREQ(info.metadata.lens_serial_number, "00001066ba");
  // Comes after the last check, because the string checks above still read text that the record
  // points to. Those checks use EXPECT, which carries on after a failure, so this call is reached
  // even then.
  release_image_info(&info);
}

}  // namespace
