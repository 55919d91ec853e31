/*
 * Checks which _QVImageInfo fields the Canon maker-note reader fills from a directory's entries,
 * and which it must leave alone. A test puts entries into a CanonNoteFile, calls read, and
 * compares the info of the record it gets back. The read call can take a camera model, for rules
 * that depend on it, and a callback that presets fields before the note is parsed, so that a
 * written value can be told from one left alone. The camera-settings entry is driven by a table of
 * cases run in both byte orders. The last test calls read_canon_maker_note itself, to control the
 * base of the note's offsets.
 */
#include "rawdecoder/makernotes/canon_maker_note.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;

// A 16-bit table of `count` zeroes with the given values put in.
std::vector<int64_t> table(uint32_t count,
                           std::initializer_list<std::pair<uint32_t, int64_t>> put) {
  std::vector<int64_t> values(count, 0);
  // The at() call throws for an index outside `count`, so a case that does not fit its own table
  // fails instead of writing past the end.
  for (const auto& [index, value] : put) values.at(index) = value;
  return values;
}

// One camera-settings entry of `count` words and the check to run on the info read from it. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct SettingsCase {
  const char* name;
  uint32_t count;
  // Copying a case copies only a view of these pairs, not the pairs. They live as long as the
  // static array kSettingsCases, so the copies GoogleTest keeps stay valid; a case built in a
  // local variable would leave them dangling.
  std::initializer_list<std::pair<uint32_t, int64_t>> values;
  std::function<void(const _QVImageInfo&)> check;
};

// Flash activity (index 28) is 1 unless a case says otherwise, so that the flash mode shows.
const SettingsCase kSettingsCases[] = {
    {"FlashMode16IsExifFlash32",
     47,
     {{4, 16}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.flash, 32); }},
    {"FlashMode7LeavesFlash",
     47,
     {{4, 7}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.flash, kExifShortAbsent); }},
    {"FlashMode1WithoutActivityIsAutoNotFired",
     47,
     {{4, 1}, {28, 0}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.flash, 24); }},
    {"FlashMode6",
     47,
     {{4, 6}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.flash, 65); }},
    {"FlashMode0StaysOffWithoutActivity",
     47,
     {{4, 0}, {28, 0}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.flash, 0); }},
    {"FocusModes",
     47,
     {{7, 1}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_STREQ(i.metadata.focus_mode, "AI Servo AF"); }},
    {"UnknownFocusModeIsManual",
     47,
     {{7, 9}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_STREQ(i.metadata.focus_mode, "Manual"); }},
    {"EasyModeGivesTheProgram",
     47,
     {{11, 2}, {20, 6}, {28, 1}},
     [](const _QVImageInfo& i) {
       // Easy mode 2 at index 11 gives program 8. The 6 at index 20 yields no exposure mode, so it
       // must not disturb that program either.
       EXPECT_EQ(i.metadata.exposure_program, 8);
       EXPECT_EQ(i.metadata.exposure_mode, kExifShortAbsent);
     }},
    {"ExposureModeOverridesTheEasyModeProgram",
     47,
     {{11, 2}, {20, 4}, {28, 1}},
     [](const _QVImageInfo& i) {
       // Easy mode 2 alone would give program 8, as in the case before. The 4 at index 20 has to
       // win, with program 1 and mode 1.
       EXPECT_EQ(i.metadata.exposure_program, 1);
       EXPECT_EQ(i.metadata.exposure_mode, 1);
     }},
    {"ExposureMode0SetsOnlyTheMode",
     47,
     {{11, 5}, {20, 0}, {28, 1}},
     [](const _QVImageInfo& i) {
       // Mode 0 is a real value and must be stored, yet it brings no program with it.
       EXPECT_EQ(i.metadata.exposure_program, kExifShortAbsent);
       EXPECT_EQ(i.metadata.exposure_mode, 0);
     }},
    {"Metering",
     47,
     {{17, 4}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.metering_mode, 6); }},
    {"UnknownMeteringLeavesTheMode",
     47,
     {{17, 2}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.metering_mode, kExifShortAbsent); }},
    {"LensTypeBytes",
     47,
     {{22, 0x0123}, {28, 1}},
     [](const _QVImageInfo& i) {
       // The word is split by value, high byte first, so 0x0123 gives 0x01 and 0x23 in either byte
       // order of the file.
       EXPECT_EQ(i.metadata.lensID[0], 0x01);
       EXPECT_EQ(i.metadata.lensID[1], 0x23);
     }},
    {"NegativeLensTypeLeavesTheLensId",
     47,
     {{22, 0x8001}, {28, 1}},
     [](const _QVImageInfo& i) {
       // As a signed 16-bit number 0x8001 is -32767, and a negative lens type must not reach the
       // lens identifier.
       EXPECT_EQ(i.metadata.lensID[0], 0);
       EXPECT_EQ(i.metadata.lensID[1], 0);
     }},
    {"FocalRangeAndMaximumAperture",
     47,
     {{23, 105}, {24, 24}, {25, 1}, {26, 128}, {28, 1}},
     [](const _QVImageInfo& i) {
       // The long end comes first in the entry: index 23 holds 105 and index 24 holds 24. Index
       // 25, the units per millimetre, becomes the denominator of both.
       EXPECT_EQ(i.metadata.min_focal_length[0], 24u);
       EXPECT_EQ(i.metadata.min_focal_length[1], 1u);
       EXPECT_EQ(i.metadata.max_focal_length[0], 105u);
       EXPECT_EQ(i.metadata.max_focal_length[1], 1u);
       // The aperture is kept as a fraction with the fixed denominator 32, here 128/32 = 4.
       EXPECT_EQ(i.metadata.max_aperture[0], 128u);
       EXPECT_EQ(i.metadata.max_aperture[1], 32u);
     }},
    {"NegativeFocalUnitsAreSignExtended",
     47,
     {{24, 10}, {25, 0xFFFF}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.min_focal_length[1], 0xFFFFFFFFu); }},
    {"MaximumAperture0xFFFFIsNone",
     47,
     {{26, 0xFFFF}, {28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.metadata.max_aperture[1], 0u); }},
    {"SrawType",
     47,
     {{28, 1}, {46, 2}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.canon.canon_sraw_type, 2); }},
    {"SrawTypeOutOfRangeIsZero",
     47,
     {{28, 1}, {46, 4}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.canon.canon_sraw_type, 0); }},
    {"SrawTypeNeedsCount47",
     46,
     {{28, 1}},
     [](const _QVImageInfo& i) { EXPECT_EQ(i.canon.canon_sraw_type, 0); }},
};

// The parameter pairs a case with a byte order, so each row of the table is run once per order.
class CanonCameraSettings : public ::testing::TestWithParam<std::tuple<SettingsCase, ByteOrder>> {};

TEST_P(CanonCameraSettings, FillTheExposureAndLensFields) {
  const auto& [c, order] = GetParam();
  CanonNoteFile file(order);
  file.note().set(0x0001, TiffType::u16, table(c.count, c.values));
  // A count of 46 must not read index 46 even when the file holds a value there.
  const std::vector<uint8_t> sraw_type_2 =
      order == ByteOrder::little ? std::vector<uint8_t>{2, 0} : std::vector<uint8_t>{0, 2};
  // The bytes follow the file's order, so a reader that ran past the 46 words would see 2, a valid
  // type, and miss the expected 0.
  file.note().add_payload(sraw_type_2);
  // The preset 9 makes the sRAW cases that expect 0 meaningful: the 0 has to be written, since an
  // untouched field would still show 9.
  auto record =
      file.read("Canon EOS 5D", [](_QVImageInfo* info) { info->canon.canon_sraw_type = 9; });
  c.check(*record->info());
}

INSTANTIATE_TEST_SUITE_P(Cases, CanonCameraSettings,
                         ::testing::Combine(::testing::ValuesIn(kSettingsCases),
                                            ::testing::Values(ByteOrder::little, ByteOrder::big)),
                         [](const auto& param_info) {
                           // The suffix keeps the two runs of a case apart, as GoogleTest needs
                           // unique names within a suite.
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == ByteOrder::little ? "_II"
                                                                                      : "_MM");
                         });

TEST(CanonMakerNote, SensorSizeGivesTheCropFactorAndOddEntriesArePassedOver) {
  CanonNoteFile file;
  // 878 x 587 thousandths of an inch: a 22.3 x 14.9 mm sensor.
  file.note().set(0x0002, TiffType::u16, {1, 1, 878, 587});
  auto record = file.read();
  // The expected factor is the diagonal of a 36 x 24 mm frame, 43.27 mm, over the sensor's own:
  // 22.30 x 14.91 mm has a diagonal of 26.83 mm, which gives 1.61.
  const double w = 878 / 1000.0 * 25.4;
  const double h = 587 / 1000.0 * 25.4;
  EXPECT_FLOAT_EQ(record->info()->metadata.sensorFormatFactor,
                  static_cast<float>(43.26661530556787 / std::sqrt(w * w + h * h)));
  // A plain number beside the formula catches a mistake that the test and the reader might share.
  EXPECT_NEAR(record->info()->metadata.sensorFormatFactor, 1.61, 0.01);

  // The size entry counts only with exactly four values. The model identifier after it shows that
  // passing over an entry does not end the walk through the directory.
  CanonNoteFile five_values;
  five_values.note().set(0x0002, TiffType::u16, {1, 1, 878, 587, 0});
  five_values.note().set(0x0010, TiffType::u32, {0x80000285});
  auto skipped = five_values.read();
  EXPECT_EQ(skipped->info()->metadata.sensorFormatFactor, 0.0f);
  EXPECT_EQ(skipped->info()->canon.canon_model_id, 0x80000285u);

  // Each row spoils one value of the good entry: a zero in the first word, then a width and a
  // height of 39, too small to be accepted. The factor must stay 0.
  for (const std::vector<int64_t>& values :
       {std::vector<int64_t>{0, 1, 878, 587}, {1, 1, 39, 587}, {1, 1, 878, 39}}) {
    CanonNoteFile unusable;
    unusable.note().set(0x0002, TiffType::u16, values);
    EXPECT_EQ(unusable.read()->info()->metadata.sensorFormatFactor, 0.0f) << values[0] << values[2];
  }
}

TEST(CanonMakerNote, ShotInfoGivesTheWhiteBalanceIndexAndItsExifCodes) {
  struct Case {
    uint16_t index;
    uint16_t white_balance;
    uint16_t light_source;
  };
  // Index 0 is automatic white balance (Exif 0); the other known indices give manual (1) with an
  // Exif light source, such as 10 for cloudy weather. Index 12 has no translation, so both Exif
  // fields stay absent while the raw index is still stored.
  for (const Case& c : {Case{0, 0, 0}, Case{2, 1, 10}, Case{9, 1, 255}, Case{14, 1, 12},
                        Case{17, 1, 0}, Case{12, kExifShortAbsent, kExifShortAbsent}}) {
    CanonNoteFile file;
    // Eight words are just enough to make index 7 the last one.
    file.note().set(0x0004, TiffType::u16, table(8, {{7, c.index}}));
    auto record = file.read();
    EXPECT_EQ(record->info()->canon.canon_wb_index, c.index);
    EXPECT_EQ(record->info()->metadata.white_balance, c.white_balance) << c.index;
    EXPECT_EQ(record->info()->metadata.light_source, c.light_source) << c.index;
  }
}

TEST(CanonMakerNote, StringsInPlaceAndAtTheirOffset) {
  CanonNoteFile file(ByteOrder::big);
  file.note().set_ascii(0x0007, "1.0");  // count 4: in the value field
  file.note().set_ascii(0x0009, "Jane Doe");
  file.note().set_ascii(0x0095, "EF50mm f/1.8 II");
  // The artist set beforehand shows that the note's text replaces an earlier one.
  auto record = file.read("Canon EOS 5D", [](_QVImageInfo* info) {
    replace_text(info->metadata.artist, "earlier owner");
  });
  EXPECT_STREQ(record->info()->metadata.firmware, "1.0");
  EXPECT_STREQ(record->info()->metadata.artist, "Jane Doe");
  EXPECT_STREQ(record->info()->metadata.lens_name_str, "EF50mm f/1.8 II");
}

TEST(CanonMakerNote, StringsStopAtANewlineAndLensNamesAtSixtyThreeCharacters) {
  CanonNoteFile file;
  file.note().set_ascii(0x0007, "Firmware 1.1.1\nrest");
  file.note().set_ascii(0x0095, std::string(80, 'L'));
  auto record = file.read();
  // The newline itself is kept as the last character; only what follows it is dropped.
  EXPECT_STREQ(record->info()->metadata.firmware, "Firmware 1.1.1\n");
  EXPECT_EQ(std::string(record->info()->metadata.lens_name_str), std::string(63, 'L'));
}

TEST(CanonMakerNote, StringsOfCountZeroHoldNothing) {
  CanonNoteFile file;
  // Type 2 is ASCII text, and 0x31 is the character 1. A reader that ignored the zero count would
  // take "1111" from the value field.
  file.note().add_raw(0x0007, 2, 0, 0x31313131);
  file.note().add_raw(0x0009, 2, 0, 0x31313131);
  file.note().add_raw(0x0095, 2, 0, 0);
  auto record = file.read("Canon EOS 5D", [](_QVImageInfo* info) {
    replace_text(info->metadata.artist, "kept");
    copy_text(info->metadata.lens_name_str, "kept lens");
  });
  // Without a text the firmware pointer stays null, while the preset artist and lens name survive.
  EXPECT_EQ(record->info()->metadata.firmware, nullptr);
  EXPECT_STREQ(record->info()->metadata.artist, "kept");
  EXPECT_STREQ(record->info()->metadata.lens_name_str, "kept lens");
}

TEST(CanonMakerNote, LensNamesOfOtherTypesAreIgnored) {
  CanonNoteFile file;
  file.note().set_bytes(0x0095, TiffType::undefined,
                        std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 0});
  EXPECT_STREQ(file.read()->info()->metadata.lens_name_str, "");
}

// Reads a note of ten entries, a firmware text and nine others, the last of them the model
// identifier; gives the identifier read.
uint32_t model_id_after_firmware(const std::string& firmware, const std::string& model) {
  CanonNoteFile file;
  // Eight fillers, the firmware and the model identifier make ten entries. The identifier has the
  // highest tag, so it is the one lost when the last entry is dropped.
  for (uint16_t tag : {0x0003, 0x0005, 0x0006, 0x0008, 0x000A, 0x000B, 0x000E, 0x000F})
    file.note().set(tag, TiffType::u16, {1});
  file.note().set_ascii(0x0007, firmware);
  file.note().set(0x0010, TiffType::u32, {0x80000190});
  return file.read(model)->info()->canon.canon_model_id;
}

TEST(CanonMakerNote, Eos40dFirmwareEndingIn104DropsTheLastEntry) {
  // An identifier of 0 means its entry was never read. The next two lines change the firmware or
  // the model alone, and either change must bring the entry back.
  EXPECT_EQ(model_id_after_firmware("Firmware Version 1.0.4", "Canon EOS 40D"), 0u);
  EXPECT_EQ(model_id_after_firmware("Firmware Version 1.0.5", "Canon EOS 40D"), 0x80000190u);
  EXPECT_EQ(model_id_after_firmware("Firmware Version 1.0.4", "Canon EOS 5D"), 0x80000190u);
}

TEST(CanonMakerNote, SerialNumbersByModel) {
  // The number is 0x1234ABCD. The first two models print the high half in hexadecimal and the low
  // half as five decimal digits, "1234" and "43981"; the others print the whole as ten decimal
  // digits, 0305441741.
  const uint32_t serial = (0x1234u << 16) | 43981u;
  for (const auto& [model, expected] :
       {std::pair<const char*, const char*>{"Canon EOS-1D", "123443981"},
        {"EOS D2000C", "123443981"},
        {"Canon EOS-1DS", "0305441741"},
        {"Canon EOS 5D", "0305441741"}}) {
    CanonNoteFile file;
    file.note().set(0x000C, TiffType::u32, {serial});
    EXPECT_STREQ(file.read(model)->info()->metadata.serial_number, expected) << model;
  }
}

TEST(CanonMakerNote, CustomFunctionsGiveTheHighlightPriority) {
  // Two 16-bit words, the group count, then groups of (identifier, size, entry count, entries).
  const std::vector<int64_t> functions = {
      0x00010002, 2,                                     // words, two groups
      1,          40, 2, 0x0101, 2, 7, 7, 0x0102, 1, 5,  // group 1
      2,          24, 1, 0x0203, 1, 1,                   // group 2: highlight priority on
  };
  CanonNoteFile file;
  // A group's size counts bytes and includes its identifier and size words: group 1 has ten words,
  // hence 40, and group 2 six, hence 24. The reader needs it to get from one group to the next.
  file.note().set(0x0099, TiffType::u32, functions);
  EXPECT_EQ(file.read()->info()->canon.canon_highlight_priority_mode, 1);

  // The block as bytes ends before the second group.
  std::vector<uint8_t> bytes(functions.size() * 4);
  for (size_t i = 0; i < functions.size(); ++i) {
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(functions[i] >> (8 * b));
  }
  CanonNoteFile short_block;
  short_block.note().set_bytes(0x0099, TiffType::undefined,
                               std::span<const uint8_t>(bytes).first(12 * 4));
  // The first 48 bytes are the two leading words and group 1. The rest is put in the file outside
  // the entry, so that a reader trusting the group count over the entry's length could still find
  // the 1 of group 2.
  short_block.note().add_payload(std::vector<uint8_t>(bytes.begin() + 48, bytes.end()));
  EXPECT_EQ(short_block.read()->info()->canon.canon_highlight_priority_mode, 0);
}

TEST(CanonMakerNote, SensorInfoGivesSizesTrimsAndTheBlackMargin) {
  struct Case {
    int64_t left_column;
    int32_t margin;
  };
  // The margin is the left column less 104, but not below 0: 300 gives 196, 105 gives 1, and both
  // 104 and 100 give 0.
  for (const Case& c : {Case{100, 0}, Case{300, 196}, Case{104, 0}, Case{105, 1}}) {
    CanonNoteFile file;
    file.note().set(0x00E0, TiffType::u16,
                    {0, 5568, 3708, 0, 0, c.left_column, 50, 5568 - 101, 3708 - 11, 1, 2, 3, 4});
    auto record = file.read();
    const _QVImageInfo& i = *record->info();
    EXPECT_EQ(i.geometry.raw_width, 5568);
    EXPECT_EQ(i.geometry.width, 5568);
    EXPECT_EQ(i.geometry.raw_height, 3708);
    EXPECT_EQ(i.geometry.height, 3708);
    EXPECT_EQ(i.geometry.left_trim, c.left_column);
    EXPECT_EQ(i.geometry.top_trim, 50);
    // The entry names the last column and row inside the image, so the trims are 5568 - 1 - 5467 =
    // 100 and 3708 - 1 - 3697 = 10.
    EXPECT_EQ(i.geometry.right_trim, 100);
    EXPECT_EQ(i.geometry.bottom_trim, 10);
    EXPECT_EQ(i.canon.canon_black_margin, c.margin) << c.left_column;
    EXPECT_EQ(i.canon.canon_black_mask_left, 1);
    EXPECT_EQ(i.canon.canon_black_mask_top, 2);
    EXPECT_EQ(i.canon.canon_black_mask_right, 3);
    EXPECT_EQ(i.canon.canon_black_mask_bottom, 4);
  }
}

TEST(CanonMakerNote, SensorInfoOfADngChangesNothing) {
  CanonNoteFile file;
  file.note().set(0x00E0, TiffType::u16, {0, 5568, 3708, 0, 0, 300, 50, 5467, 3697, 1, 2, 3, 4});
  auto record =
      file.read("Canon EOS 5D", [](_QVImageInfo* info) { dng_image_data_for_writing(info); });
  // The same entry would give a width of 5568 and a margin of 196 for a Canon raw file. For a DNG
  // the sizes, trims and margin must keep their starting values.
  EXPECT_EQ(record->info()->geometry.raw_width, 0);
  EXPECT_EQ(record->info()->geometry.left_trim, kDefaultTrim);
  EXPECT_EQ(record->info()->canon.canon_black_margin, 0);
}

TEST(CanonMakerNote, ColourDataBlackReplacesTheMarginEstimate) {
  CanonNoteFile file;
  // On its own this entry would give a margin of 196, from the left column 300.
  file.note().set(0x00E0, TiffType::u16, {0, 5568, 3708, 0, 0, 300, 50, 5467, 3697});
  file.note().set(0x4001, TiffType::u16, indexed_values(796));  // black levels at 196
  auto record = file.read();
  EXPECT_TRUE(record->info()->canon.has_canon_color_data_black);
  EXPECT_EQ(record->info()->canon.canon_black_margin, 0);
}

TEST(CanonMakerNote, AnEmptyDirectoryOnlyClearsTheMarginAfterColourDataBlack) {
  CanonNoteFile file;
  // No entry is needed for the clearing: it depends only on the flag, so a preset 50 becomes 0
  // even though the directory is empty.
  auto record = file.read("Canon EOS 5D", [](_QVImageInfo* info) {
    info->canon.canon_black_margin = 50;
    info->canon.has_canon_color_data_black = true;
  });
  EXPECT_EQ(record->info()->canon.canon_black_margin, 0);
  // Without the flag the same empty note must leave the margin at 50.
  auto untouched =
      file.read("Canon EOS 5D", [](_QVImageInfo* info) { info->canon.canon_black_margin = 50; });
  EXPECT_EQ(untouched->info()->canon.canon_black_margin, 50);
}

TEST(CanonMakerNote, LensCorrectionSwitches) {
  struct Case {
    TiffType type;
    std::vector<int64_t> values;
    bool vignetting;
    bool tca;
    bool distortion;
  };
  // Index 5 switches vignetting and index 6 chromatic aberration; with six values index 6 is
  // missing and counts as off. Distortion is off in each accepted row. The rows passed over expect
  // all three on, which is how the switches start.
  const Case cases[] = {
      {TiffType::u32, {0, 0, 0, 0, 0, 1}, true, false, false},
      {TiffType::u32, {0, 0, 0, 0, 0, 0, 1}, false, true, false},
      {TiffType::u32, {0, 0, 0, 0, 0, 1, 1}, true, true, false},
      {TiffType::u32, {0, 0, 0, 0, 1}, true, true, true},        // count 5: passed over
      {TiffType::u16, {0, 0, 0, 0, 0, 1, 0}, true, true, true},  // not 32-bit: passed over
  };
  for (const Case& c : cases) {
    CanonNoteFile file;
    file.note().set(0x4016, c.type, c.values);
    auto record = file.read();
    EXPECT_EQ(record->info()->cameraLensCorrectionVignettingEnabled, c.vignetting);
    EXPECT_EQ(record->info()->cameraLensCorrectionTCAEnabled, c.tca);
    EXPECT_EQ(record->info()->cameraLensCorrectionDistortionEnabled, c.distortion);
  }
}

TEST(CanonMakerNote, HighlightPriorityRecord) {
  CanonNoteFile file;
  file.note().set(0x4018, TiffType::u32, {28, 0, 0, 1});
  EXPECT_EQ(file.read()->info()->canon.canon_highlight_priority_mode, 1);
  CanonNoteFile other;
  // Only the first word differs from the record above: with 24 in place of 28, the 1 at index 3
  // must not count.
  other.note().set(0x4018, TiffType::u32, {24, 0, 0, 1});
  EXPECT_EQ(other.read()->info()->canon.canon_highlight_priority_mode, 0);
}

TEST(CanonMakerNote, MultipleExposureIsReadInTheNotesOrder) {
  for (ByteOrder record_order : {ByteOrder::little, ByteOrder::big}) {
    // The note stays big-endian while the record's own order varies. Read in the wrong order, the
    // leading 16 would become 0x10000000 and the entry would not be recognised.
    CanonNoteFile big_endian(ByteOrder::big);
    big_endian.note().set(0x4021, TiffType::u32, {16, 1, 0, 0});
    EXPECT_TRUE(big_endian.read("Canon EOS 5D", {}, record_order)
                    ->info()
                    ->canon.canon_multiple_exposure_enabled);
  }
  // The flag needs both a leading 16 and a non-zero second word; each row breaks one of the two.
  for (const std::vector<int64_t>& values :
       {std::vector<int64_t>{16, 0, 0, 0}, std::vector<int64_t>{12, 1, 0, 0}}) {
    CanonNoteFile file;
    file.note().set(0x4021, TiffType::u32, values);
    EXPECT_FALSE(file.read()->info()->canon.canon_multiple_exposure_enabled);
  }
}

TEST(CanonMakerNote, NoteOffsetsCountFromTheCallersBase) {
  // A note whose offsets were written for a file that began 100 bytes earlier.
  CanonNoteFile file(ByteOrder::big);
  file.note().set_ascii(0x0009, "Jane Doe");
  file.note().set(0x0010, TiffType::u32, {0x80000406});
  std::vector<uint8_t> bytes = file.bytes();
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, counted from the start
  // of the original, unmoved file.
  const uint32_t note_offset = load_u32(bytes.data() + 4, kByteOrderMotorola);
  std::vector<uint8_t> moved(100, 0);
  moved.insert(moved.end(), bytes.begin(), bytes.end());
  RecordOnBytes record(moved, ByteOrder::little);
  // Base 100 is passed apart from the note's offset, which is not adjusted for the move. The
  // artist's text lies outside its entry, so it is found only if the base is added to the offset
  // stored there.
  read_canon_maker_note(100, note_offset, kByteOrderMotorola, record.info());
  EXPECT_STREQ(record.info()->metadata.artist, "Jane Doe");
  EXPECT_EQ(record.info()->canon.canon_model_id, 0x80000406u);
  // The note was read as big-endian, but the record must still have its own little-endian order
  // afterwards.
  EXPECT_EQ(record.info()->order, kByteOrderIntel);
}

}  // namespace
