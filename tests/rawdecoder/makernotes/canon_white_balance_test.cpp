/*
 * Checks how two Canon maker-note layouts become red, green and blue multipliers for each preset:
 * the table in tag 0x00A4 and the PowerShot G9 block in tag 0x0029. A test builds a note with
 * CanonNoteFile, reads it into a record, and compares the record's ratios with ones computed from
 * the formula that filled the note. Entry values differ from preset to preset, so a swapped or
 * shifted entry shows. Element 7 of tag 0x0004 carries the shot's white-balance index, which
 * decides what the as-shot preset receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/makernotes/wb_presets.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;

// Presets in the order of Canon's white-balance index.
constexpr WbPreset kByIndex[10] = {WbPreset::kAuto,        WbPreset::kDaylight,
                                   WbPreset::kCloudy,      WbPreset::kTungsten,
                                   WbPreset::kFluorescent, WbPreset::kFlash,
                                   WbPreset::kCustom,      WbPreset::kBlackAndWhite,
                                   WbPreset::kShade,       WbPreset::kColourTemperature};

struct Ratios {
  float red, green, blue;
  // Equality is exact, with no tolerance. Expected ratios come from one float division of the same
  // whole numbers the note stores, or from full-precision literals.
  bool operator==(const Ratios&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the three ratios when an
// expectation fails.
std::ostream& operator<<(std::ostream& out, const Ratios& r) {
  return out << "(" << r.red << ", " << r.green << ", " << r.blue << ")";
}

// wb_preset_fields wants a non-const record and hands back pointers, hence the cast; the record is
// only read here. The result is a copy of the three floats, so callers may pass a record that is
// destroyed at the end of the same statement.
Ratios ratios(const _QVImageInfo& info, WbPreset preset) {
  const WbPresetFields f = wb_preset_fields(const_cast<_QVImageInfo*>(&info), preset);
  return {*f.red, *f.green, *f.blue};
}

// Tag 0x00A4: an (R, G, B) entry every 24 values; entry k is (300 + k, 200, 150 + k).
std::vector<int64_t> wb_table() {
  // Ten entries start at 0, 24, ..., 216 and the last needs three values, so 9 * 24 + 3 = 219 is
  // the smallest size that holds them all.
  std::vector<int64_t> values(9 * 24 + 3, 0);
  for (int k = 0; k < 10; ++k) {
    values[24 * k] = 300 + k;
    values[24 * k + 1] = 200;
    values[24 * k + 2] = 150 + k;
  }
  return values;
}

// Dividing by green scales it to 1: entry 3 is stored as (303, 200, 153) and becomes (1.515, 1,
// 0.765).
Ratios table_entry(int k) {
  return {static_cast<float>(300 + k) / 200.0f, 1.0f, static_cast<float>(150 + k) / 200.0f};
}

// With no index the note lacks tag 0x0004 altogether, which is a different case from an index of
// 0, though both end at entry 0.
std::unique_ptr<RecordOnBytes> read_wb_table(std::optional<int> shot_index) {
  CanonNoteFile file;
  if (shot_index) {
    std::vector<int64_t> shot_info(8, 0);
    shot_info[7] = *shot_index;
    file.note().set(0x0004, TiffType::u16, shot_info);
  }
  file.note().set(0x00A4, TiffType::u16, wb_table());
  return file.read();
}

TEST(CanonWhiteBalanceTable, ReadsEveryPresetAndTheTemperatures) {
  auto record = read_wb_table(std::nullopt);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ratios(*record->info(), kByIndex[k]), table_entry(k)) << k;
  EXPECT_EQ(record->info()->colour.tungsten_temperature, 3200.0f);
  EXPECT_EQ(record->info()->colour.daylight_temperature, 5200.0f);
}

TEST(CanonWhiteBalanceTable, TheShotsIndexChoosesTheAsShotPreset) {
  EXPECT_EQ(ratios(*read_wb_table(std::nullopt)->info(), WbPreset::kAsShot), table_entry(0));
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(ratios(*read_wb_table(index)->info(), WbPreset::kAsShot), table_entry(index))
        << index;
  }
  // The table has entries for indexes 0 to 9; these larger ones fall back to entry 0, the auto
  // preset.
  for (int index : {10, 12, 17}) {
    EXPECT_EQ(ratios(*read_wb_table(index)->info(), WbPreset::kAsShot), table_entry(0)) << index;
  }
}

TEST(CanonWhiteBalanceTable, AZeroGreenLeavesThePresetAndCopiesWhatTheRecordHolds) {
  CanonNoteFile file;
  std::vector<int64_t> table = wb_table();
  table[24 * 3 + 1] = 0;  // tungsten
  file.note().set(0x0004, TiffType::u16, {0, 0, 0, 0, 0, 0, 0, 3});
  file.note().set(0x00A4, TiffType::u16, table);
  // The seeded tungsten ratios must outlive the read, because a zero green cannot serve as
  // divisor. The as-shot preset for index 3 then shows the same three numbers, so it is copied
  // from the record's tungsten fields and not worked out from the table again.
  auto record = file.read("Canon EOS 5D", [](_QVImageInfo* info) {
    info->colour.tungsten_red = 0.5f;
    info->colour.tungsten_green = 1.0f;
    info->colour.tungsten_blue = 2.0f;
  });
  EXPECT_EQ(ratios(*record->info(), WbPreset::kTungsten), (Ratios{0.5f, 1.0f, 2.0f}));
  EXPECT_EQ(ratios(*record->info(), WbPreset::kAsShot), (Ratios{0.5f, 1.0f, 2.0f}));
}

// Tag 0x0029: (a, b, c, d) entries of 32-bit levels, red = b / a, blue = c / d. Entry at u32
// index k is (100, 200 + k, 300 + k, 150).
std::vector<uint8_t> g9_block(ByteOrder order) {
  // The last entry starts at u32 index 66 and takes four values, hence 70 values of 4 bytes.
  std::vector<uint8_t> bytes(70 * 4, 0);
  auto put = [&](size_t index, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
      // Byte b takes the bits from 8 * b in little-endian order and the mirrored position in
      // big-endian order: 202 (0xCA) becomes CA 00 00 00 or 00 00 00 CA.
      const int shift = 8 * (order == ByteOrder::little ? b : 3 - b);
      bytes[4 * index + b] = static_cast<uint8_t>(value >> shift);
    }
  };
  for (uint32_t k : {2u, 10u, 18u, 26u, 34u, 42u, 50u, 58u, 66u}) {
    put(k, 100);
    put(k + 1, 200 + k);
    put(k + 2, 300 + k);
    put(k + 3, 150);
  }
  return bytes;
}

// Red and blue have separate divisors: the entry at 2 is (100, 202, 302, 150), giving red 2.02 and
// blue about 2.013.
Ratios g9_entry(uint32_t k) {
  return {static_cast<float>(200 + k) / 100.0f, 1.0f, static_cast<float>(300 + k) / 150.0f};
}

std::unique_ptr<RecordOnBytes> read_g9(int wb_index, const Prepare& prepare = {},
                                       const std::string& model = "Canon PowerShot G9",
                                       TiffType type = TiffType::u8) {
  CanonNoteFile file;
  file.note().set(0x0004, TiffType::u16, {0, 0, 0, 0, 0, 0, 0, wb_index});
  file.note().set_bytes(0x0029, type, g9_block(ByteOrder::little));
  return file.read(model, prepare);
}

TEST(CanonG9WhiteBalance, ReadsThePresetsAndCopiesTheShotsOne) {
  // The presets follow kByIndex, but the entries are not evenly spaced: 42 and 58 are skipped here
  // and belong to shot indexes 14 and 17.
  constexpr uint32_t kPresetIndex[7] = {2, 10, 18, 26, 34, 50, 66};
  for (int wb_index = 0; wb_index < 7; ++wb_index) {
    auto record = read_g9(wb_index);
    const _QVImageInfo& i = *record->info();
    for (int p = 0; p < 7; ++p) EXPECT_EQ(ratios(i, kByIndex[p]), g9_entry(kPresetIndex[p]));
    EXPECT_EQ(ratios(i, WbPreset::kAsShot), g9_entry(kPresetIndex[wb_index])) << wb_index;
    EXPECT_EQ(i.colour.tungsten_temperature, 3200.0f);
    EXPECT_EQ(i.colour.daylight_temperature, 5500.0f);
  }
}

TEST(CanonG9WhiteBalance, Indexes14And17TakeTheirOwnEntries) {
  EXPECT_EQ(ratios(*read_g9(14)->info(), WbPreset::kAsShot), g9_entry(42));
  EXPECT_EQ(ratios(*read_g9(17)->info(), WbPreset::kAsShot), g9_entry(58));
  // Other indexes keep the identification defaults.
  EXPECT_EQ(ratios(*read_g9(9)->info(), WbPreset::kAsShot), (Ratios{0, 1, 0}));
}

// For a record prepared as a DNG the block's entries do not show up: with index 3 the as-shot
// ratios are fixed numbers, and auto stays at zero although the block has an entry for it. With
// index 6 the as-shot ratios come from the custom fields set here, not from the block's entry at
// 66.
TEST(CanonG9WhiteBalance, ADngTakesFixedPresets) {
  auto dng = [](_QVImageInfo* info) {
    dng_image_data_for_writing(info);
    info->colour.custom_red = 1.25f;
    info->colour.custom_green = 1.0f;
    info->colour.custom_blue = 0.75f;
  };
  auto record = read_g9(3, dng);
  const _QVImageInfo& i = *record->info();
  EXPECT_EQ(ratios(i, WbPreset::kAsShot), (Ratios{1.5275119543075562f, 1.0f, 2.893541097640991f}));
  EXPECT_EQ(ratios(i, WbPreset::kAuto), (Ratios{0, 0, 0}));
  EXPECT_EQ(ratios(i, WbPreset::kDaylight),
            (Ratios{2.104046106338501f, 1.0f, 1.8127169609069824f}));
  EXPECT_EQ(ratios(i, WbPreset::kCloudy), (Ratios{2.2193989753723145f, 1.0f, 1.6939949989318848f}));
  EXPECT_EQ(ratios(i, WbPreset::kFluorescent),
            (Ratios{2.08488392829895f, 1.0f, 1.867442011833191f}));
  EXPECT_EQ(ratios(i, WbPreset::kFlash), (Ratios{2.247673988342285f, 1.0f, 1.7046509981155396f}));
  EXPECT_EQ(ratios(*read_g9(6, dng)->info(), WbPreset::kAsShot), (Ratios{1.25f, 1.0f, 0.75f}));
}

TEST(CanonG9WhiteBalance, OnlyByteBlocksOfTheG9AreRead) {
  EXPECT_EQ(ratios(*read_g9(1, {}, "Canon PowerShot G10")->info(), WbPreset::kDaylight),
            (Ratios{0, 0, 0}));
  EXPECT_EQ(ratios(*read_g9(1, {}, "Canon PowerShot G9", TiffType::undefined)->info(),
                   WbPreset::kDaylight),
            (Ratios{0, 0, 0}));
  // A longer model name that begins with the G9's still matches, whereas G10 above does not.
  EXPECT_EQ(ratios(*read_g9(1, {}, "Canon PowerShot G9 X")->info(), WbPreset::kDaylight),
            g9_entry(10));
}

// Two byte orders are in play: the note's directory is big-endian, while the block is
// little-endian like the record. Decoding the block in the note's order would give byte-swapped
// levels.
TEST(CanonG9WhiteBalance, TheBlockKeepsTheRecordsOrderInABigEndianNote) {
  CanonNoteFile file(ByteOrder::big);
  file.note().set(0x0004, TiffType::u16, {0, 0, 0, 0, 0, 0, 0, 1});
  file.note().set_bytes(0x0029, TiffType::u8, g9_block(ByteOrder::little));
  auto record = file.read("Canon PowerShot G9", {}, ByteOrder::little);
  EXPECT_EQ(ratios(*record->info(), WbPreset::kAsShot), g9_entry(10));
}

}  // namespace
