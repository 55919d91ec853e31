/*
 * Checks which words of the colour-data block (tag 0x4001) end up as white balance ratios,
 * temperatures, black and white levels and sRAW multipliers. Unless a test overrides a word, it
 * holds 2000 plus its own index, so a result shows where it was read. A table of layouts drives
 * one parameterised test, which writes a note for a row, reads it back and compares the record
 * with the words the row names. The later tests isolate single rules: which count, version or
 * model picks a layout, how black is rounded, and where the sRAW search starts and stops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rawdecoder/makernotes/wb_presets.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;

// Index 0 is a real position, the version word, so the marker is negative and has to be tested
// before an index is cast to size_t.
constexpr int kNo = -1;

// A colour temperature: read from an index, a constant, or not written.
struct Temperature {
  int index = kNo;
  // Compared only when index is kNo. A default Temperature {} therefore expects 0, the value of a
  // field that no layout wrote.
  float constant = 0.0f;
};
Temperature from(int index) { return {index}; }
Temperature fixed(float kelvin) { return {kNo, kelvin}; }

// One layout of the colour-data block: where each preset's four levels start, where the
// black levels are and which values give the white level (the larger of them).
struct LayoutRow {
  // Becomes part of the gtest case name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  std::string name;
  uint32_t count;
  // Written into the block itself as its word 0, while the model id goes into a separate tag,
  // 0x0010.
  uint16_t version;
  uint32_t model_id;
  // First of four consecutive words in the order red, green 1, green 2, blue. With as_shot at 63
  // the greens are words 64 and 65 and blue is word 66.
  int as_shot, auto_wb, daylight;
  Temperature daylight_temperature;
  int shade, cloudy, tungsten;
  Temperature tungsten_temperature;
  int fluorescent, flash, colour_temperature;
  // First of four consecutive black levels, or kNo if the layout has none; the record's flag for
  // black must agree with this.
  int black;
  // Empty when the layout gives no white level; the record then keeps its default maximum and its
  // flag stays false.
  std::vector<int> white;
};

// Rows: name, count, version, model id, as shot, auto, daylight (temperature), shade, cloudy,
// tungsten (temperature), fluorescent, flash, colour temperature, black, white.
std::vector<LayoutRow> layout_rows() {
  // clang-format off
  std::vector<LayoutRow> rows = {
      {"Count582", 582, 1, 0, 25, 30, 35, fixed(5350), 40, 45, 50, from(54), 55, 60, 65, kNo, {}},
      {"Count653", 653, 1, 0, 34, kNo, 39, from(43), 44, 49, 54, from(58), 59, 69, kNo, kNo, {}},
      {"Count796", 796, 1, 0, 63, 68, 78, fixed(5200), 83, 88, 93, from(97), 98, 108, kNo, 196, {}},
  };
  for (uint32_t count : {1273u, 1275u}) {
    rows.push_back({"Count" + std::to_string(count), count, 1, 0, 63, 68, 103, fixed(5200), 108,
                    113, 118, fixed(3200), 123, 133, kNo, 479, {484}});
  }
  // clang-format on
  // The 674-family: black position by version.
  for (const auto& [version, black, white] : {std::tuple{4, 692, 697},
                                              {5, 692, 697},
                                              {6, 715, 720},
                                              {7, 715, 720},
                                              {9, 719, 724},
                                              {8, 231, kNo}}) {
    // Version 4 has blacks at 692 to 695 and white at 697, skipping one word. Version 8 has blacks
    // from 231 and an empty white list, so it also covers black being set without white.
    rows.push_back({"Count1250Version" + std::to_string(version), 1250,
                    static_cast<uint16_t>(version), 0, 63, 68, 83, fixed(5200), 88, 93, 98,
                    fixed(3200), 103, 113, kNo, black,
                    white == kNo ? std::vector<int>{} : std::vector<int>{white}});
  }
  // The 1312-family: preset positions move for versions 12 to 15; black by version.
  for (const auto& [version, black] : {std::pair{10, 504},
                                       {11, 728},
                                       {12, 778},
                                       {13, 778},
                                       {14, 556},
                                       {15, 778},
                                       {16, kNo},
                                       {9, kNo}}) {
    // As shot and auto stay at 63 and 68 while the presets from daylight on move up five words,
    // the size of one entry (four levels and a temperature). Daylight is at 128 for version 11 and
    // at 133 for version 12.
    const int m = version >= 12 && version <= 15 ? 5 : 0;
    rows.push_back({"Count1312Version" + std::to_string(version), 1312,
                    static_cast<uint16_t>(version), 0, 63, 68, 128 + m, from(132 + m), 133 + m,
                    138 + m, 143 + m, from(147 + m), 148 + m, 158 + m, kNo, black,
                    black == kNo ? std::vector<int>{} : std::vector<int>{black + 5}});
  }
  // Layout 5120, normal spacing (the as-shot temperature word, index 75, is 2075).
  rows.push_back({"Count5120Normal",
                  5120,
                  1,
                  0,
                  71,
                  76,
                  86,
                  fixed(5200),
                  181,
                  96,
                  106,
                  {},
                  111,
                  116,
                  kNo,
                  264,
                  {}});
  // The long layouts: s = 14 from 2024 values on.
  for (const auto& layout : {std::pair{1816, 0}, {2024, 14}}) {
    // The shift s moves the as-shot entry and what is counted from it, but not the black positions
    // 632 and 652 or the model layout's daylight at 106. As shot is at 67 or 87 for count 1816 and
    // at 81 or 101 for count 2024.
    const int count = layout.first, s = layout.second;
    const std::string n = std::to_string(count);
    const int plain = 67 + s, wider = 87 + s;
    auto from_d = [&](std::string name, uint16_t version, uint32_t model, int as_shot, int auto_wb,
                      int d, int black) {
      // The presets after daylight sit at fixed distances from d. With d = 132 the daylight
      // temperature is word 136, shade 137, tungsten 147 with its temperature at 151, and flash
      // 162.
      return LayoutRow{std::move(name),
                       static_cast<uint32_t>(count),
                       version,
                       model,
                       as_shot,
                       auto_wb,
                       d,
                       from(d + 4),
                       d + 5,
                       d + 10,
                       d + 15,
                       from(d + 19),
                       d + 20,
                       d + 30,
                       kNo,
                       black,
                       {black + 5, black + 6}};
    };
    rows.push_back(from_d("Count" + n + "Plain", 1, 0, plain, plain + 5, plain + 65, 788 + s));
    rows.push_back(
        from_d("Count" + n + "Version411", 411, 0, wider, wider + 5, wider + 65, 808 + s));
    rows.push_back(from_d("Count" + n + "Version399", 399, 0, wider, wider + 5, wider + 100, 632));
    // Version 399 is kept here on purpose: with this model id the block must follow the model's
    // layout, not the version 399 layout of the row above.
    rows.push_back(
        from_d("Count" + n + "Model80000516", 399, 0x80000516, wider, wider + 45, 106, 652));
  }
  // Model id 0 and version 1 give the same positions here that count 2024 needs a listed model
  // for: as shot 101, auto 146, daylight 106, black 652.
  rows.push_back({"Count4528AnyModel",
                  4528,
                  1,
                  0,
                  101,
                  146,
                  106,
                  from(110),
                  111,
                  116,
                  121,
                  from(125),
                  126,
                  136,
                  kNo,
                  652,
                  {657, 658}});
  return rows;
}

struct ExpectedPreset {
  WbPreset preset;
  int index;
};

// Red is divided by the first green and blue by the second, with green set to 1. For index 63 that
// is 2063 / 2064 and 2066 / 2065, so swapped greens would show.
void expect_preset(const _QVImageInfo& read, const std::vector<int64_t>& v, ExpectedPreset e,
                   const std::string& name) {
  // The accessor takes a mutable record, hence the cast; the returned pointers are only read here.
  const WbPresetFields fields = wb_preset_fields(const_cast<_QVImageInfo*>(&read), e.preset);
  SCOPED_TRACE(name + " preset " + std::to_string(static_cast<int>(e.preset)));
  if (e.index == kNo) {
    EXPECT_EQ(*fields.red, 0.0f);
    EXPECT_EQ(*fields.green, 0.0f);
    return;
  }
  const size_t k = static_cast<size_t>(e.index);
  EXPECT_EQ(*fields.red, static_cast<float>(v[k]) / static_cast<float>(v[k + 1]));
  EXPECT_EQ(*fields.green, 1.0f);
  EXPECT_EQ(*fields.blue, static_cast<float>(v[k + 3]) / static_cast<float>(v[k + 2]));
}

void expect_temperature(float field, const std::vector<int64_t>& v, Temperature t) {
  if (t.index != kNo) {
    EXPECT_EQ(field, static_cast<float>(v[static_cast<size_t>(t.index)]));
  } else {
    EXPECT_EQ(field, t.constant);
  }
}

class CanonColorDataLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(CanonColorDataLayout, ReadsEveryPresetAndLevelFromItsPlace) {
  const LayoutRow& row = GetParam();
  // Kept at hand because the expected results are worked out from these same words, including the
  // version placed at index 0.
  const std::vector<int64_t> values = indexed_values(row.count, {{0, row.version}});
  CanonNoteFile file;
  file.note().set(0x0010, TiffType::u32, {row.model_id});
  file.note().set(0x4001, TiffType::u16, values);
  auto record = file.read();
  const _QVImageInfo& i = *record->info();

  const ExpectedPreset presets[] = {
      {WbPreset::kAsShot, row.as_shot},
      {WbPreset::kAuto, row.auto_wb},
      {WbPreset::kDaylight, row.daylight},
      {WbPreset::kShade, row.shade},
      {WbPreset::kCloudy, row.cloudy},
      {WbPreset::kTungsten, row.tungsten},
      {WbPreset::kFluorescent, row.fluorescent},
      {WbPreset::kFlash, row.flash},
      {WbPreset::kColourTemperature, row.colour_temperature},
  };
  for (const ExpectedPreset& p : presets) expect_preset(i, values, p, row.name);
  expect_temperature(i.colour.daylight_temperature, values, row.daylight_temperature);
  expect_temperature(i.colour.tungsten_temperature, values, row.tungsten_temperature);

  EXPECT_EQ(i.canon.has_canon_color_data_black, row.black != kNo);
  if (row.black != kNo) {
    const size_t b = static_cast<size_t>(row.black);
    // Adding 2 before the shift rounds to the nearest integer. Blacks from word 196 are 2196 to
    // 2199, and (8790 + 2) >> 2 gives 2198.
    EXPECT_EQ(i.levels.black, (values[b] + values[b + 1] + values[b + 2] + values[b + 3] + 2) >> 2);
  }
  EXPECT_EQ(i.canon.has_canon_color_data_white, !row.white.empty());
  if (!row.white.empty()) {
    int64_t white = 0;
    for (int index : row.white) white = std::max(white, values[static_cast<size_t>(index)]);
    EXPECT_EQ(i.levels.maximum, white);
  } else {
    EXPECT_EQ(i.levels.maximum, 4095);  // the identification default
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CanonColorDataLayout, ::testing::ValuesIn(layout_rows()),
                         [](const auto& param_info) { return param_info.param.name; });

// The as-shot ratio a block of `count` indexed values gives (0 when no layout wrote it).
float as_shot_red(uint32_t count, uint16_t version = 1, uint32_t model_id = 0) {
  CanonNoteFile file;
  file.note().set(0x0010, TiffType::u32, {model_id});
  file.note().set(0x4001, TiffType::u16, indexed_values(count, {{0, version}}));
  // The float is copied out before the temporary record goes away at the end of the statement.
  return file.read()->info()->colour.camera_red;
}

// Neighbouring indexes give ratios about 2.3e-7 apart, roughly four float steps below 1, so an
// exact comparison can tell a read that is one word off.
float red_at(int index) {
  return static_cast<float>(2000 + index) / static_cast<float>(2000 + index + 1);
}

TEST(CanonColorData, EveryCountOfAFamilySelectsItsLayout) {
  for (uint32_t count : {674, 692, 702, 1227, 1250, 1251, 1337, 1338, 1346, 1312, 1313, 1316, 1353,
                         1506, 1560, 1592, 1602, 796, 1273}) {
    EXPECT_EQ(as_shot_red(count), red_at(63)) << count;
  }
  // The next four checks pin both ends of two ranges: 1816 to 2023 and 2024 to 5000. Counts 1815
  // and 5001 just outside them select nothing.
  EXPECT_EQ(as_shot_red(1816), red_at(67));
  EXPECT_EQ(as_shot_red(2023), red_at(67));
  EXPECT_EQ(as_shot_red(2024), red_at(81));
  EXPECT_EQ(as_shot_red(5000), red_at(81));
  EXPECT_EQ(as_shot_red(5120), red_at(71));
  for (uint32_t count : {1815u, 5001u, 1000u, 675u}) EXPECT_EQ(as_shot_red(count), 0.0f) << count;
}

TEST(CanonColorData, EveryListedModelSelectsTheModelExtendedLayout) {
  for (uint32_t id :
       {0x80000516u, 0x80000517u, 0x80000518u, 0x80000543u, 0x40000227u, 0x80000497u}) {
    EXPECT_EQ(as_shot_red(1816, 1, id), red_at(87)) << std::hex << id;
  }
  // An id next to the listed ones must fall back to the plain position, 67.
  EXPECT_EQ(as_shot_red(1816, 1, 0x80000519), red_at(67));
  for (uint16_t version : {337, 399, 404, 409, 421}) {
    EXPECT_EQ(as_shot_red(1816, version), red_at(87)) << version;
  }
}

TEST(CanonColorData, Layout5120SpacingFollowsTheAsShotTemperature) {
  struct Case {
    int64_t temperature;
    int auto_index;
  };
  // The range 2000 to 32000 counts as a temperature, both ends included. Outside it the auto entry
  // is expected three words later, at 79 instead of 76.
  for (const Case& c : {Case{2000, 76}, Case{32000, 76}, Case{1999, 79}, Case{32001, 79},
                        Case{65535, 79}, Case{0, 79}}) {
    const std::vector<int64_t> values = indexed_values(5120, {{75, c.temperature}});
    CanonNoteFile file;
    file.note().set(0x4001, TiffType::u16, values);
    auto record = file.read();
    EXPECT_EQ(record->info()->colour.auto_red, red_at(c.auto_index)) << c.temperature;
    EXPECT_EQ(record->info()->colour.daylight_temperature, 5200.0f);
  }
}

TEST(CanonColorData, Layout5120BlackLevels) {
  struct Case {
    std::initializer_list<std::pair<uint32_t, int64_t>> put;
    int32_t black;
  };
  // In the first case (412 + 2) >> 2 is 103. A first level of 4095 gives 2048 rather than the
  // mean, which would be 2723. A first level of 5000 moves the reading to words 333 to 336, where
  // (802 + 2) >> 2 is 201, and 4095 there gives 2048 again.
  const Case cases[] = {
      {{{264, 100}, {265, 102}, {266, 104}, {267, 106}}, 103},
      {{{264, 4095}}, 2048},
      {{{264, 5000}, {333, 200}, {334, 200}, {335, 201}, {336, 201}}, 201},
      {{{264, 5000}, {333, 4095}}, 2048},
  };
  for (const Case& c : cases) {
    CanonNoteFile file;
    file.note().set(0x4001, TiffType::u16, indexed_values(5120, c.put));
    auto record = file.read();
    EXPECT_TRUE(record->info()->canon.has_canon_color_data_black);
    EXPECT_EQ(record->info()->levels.black, c.black);
    EXPECT_FALSE(record->info()->canon.has_canon_color_data_white);
  }
}

// The sum is 2047, so plain truncation would give 511; the rounding term lifts it to 512.
TEST(CanonColorData, BlackIsTheRoundedMeanOfTheFourLevels) {
  CanonNoteFile file;
  file.note().set(0x4001, TiffType::u16,
                  indexed_values(796, {{196, 511}, {197, 512}, {198, 512}, {199, 512}}));
  EXPECT_EQ(file.read()->info()->levels.black, 512);
}

TEST(CanonColorData, ShortBlocksAreReadPastTheirCount) {
  // The 674-values layout of version 9 keeps its black levels at 719, behind the block.
  CanonNoteFile file;
  // 730 words are really stored, enough to reach the white level at 724, while the entry claims
  // only 674. Black comes out as (10882 + 2) >> 2 = 2721.
  const std::vector<int64_t> values = indexed_values(730, {{0, 9}});
  file.note().set(0x4001, TiffType::u16, values).claim_count(674);
  auto record = file.read();
  EXPECT_EQ(record->info()->levels.black,
            (values[719] + values[720] + values[721] + values[722] + 2) >> 2);
  EXPECT_EQ(record->info()->levels.maximum, values[724]);
}

TEST(CanonColorData, ZeroGreenLevelsLeaveThePresetAsItWas) {
  CanonNoteFile file;
  file.note().set(0x4001, TiffType::u16, indexed_values(796, {{64, 0}, {85, 0}, {89, 0}, {90, 0}}));
  // The callback seeds the as-shot fields with values no block word could give, so finding 2.5 and
  // 1.5 afterwards shows they were left alone.
  auto record = file.read("Canon EOS 5D", [](_QVImageInfo* info) {
    info->colour.camera_red = 2.5f;
    info->colour.camera_green = 1.0f;
    info->colour.camera_blue = 1.5f;
  });
  const _QVImageInfo& i = *record->info();
  EXPECT_EQ(i.colour.camera_red, 2.5f);  // G1 of the as-shot entry is 0
  EXPECT_EQ(i.colour.camera_blue, 1.5f);
  EXPECT_EQ(i.colour.shade_red, 0.0f);   // G2 is 0
  EXPECT_EQ(i.colour.cloudy_red, 0.0f);  // both are 0
  EXPECT_TRUE(std::isfinite(i.colour.auto_red));
  EXPECT_EQ(i.colour.auto_red, red_at(68));
}

// The sRAW search ------------------------------------------------------------------------------

std::vector<uint16_t> sraw_of(const std::vector<int64_t>& values, uint32_t count = 0,
                              const Prepare& prepare = {}) {
  // A count of 0 keeps the entry's real length; another value changes only the claimed count, not
  // the stored words.
  CanonNoteFile file;
  TiffEntry& entry = file.note().set(0x4001, TiffType::u16, values);
  if (count != 0) entry.claim_count(count);
  auto record = file.read("Canon EOS 5D", prepare);
  const uint16_t* m = record->info()->canon.sraw_mul;
  return {m[0], m[1], m[2], m[3]};
}

TEST(CanonColorData, SrawSearchStopsAtTheMarkerGroup) {
  // Count 1000: groups from byte 126 + 8, each a skipped word and four levels. The fourth group
  // holds the marker 1170 as its second level.
  const std::vector<int64_t> values =
      indexed_values(1000, {{83, 1}, {84, 1170}, {85, 3}, {86, 4}, {89, 1170}});
  // Groups are five words apart, so the fourth has its levels at 83 to 86. The last two are stored
  // swapped, 3 and 4 becoming 4 and 3. The second marker at 89 belongs to the fifth group and must
  // not be reached.
  EXPECT_EQ(sraw_of(values), (std::vector<uint16_t>{1, 1170, 4, 3}));
}

TEST(CanonColorData, SrawSearchWithoutMarkerKeepsTheLastGroupInsideTheCount) {
  // (1000 - 134) / 10 = 86 groups; the last one's levels are at indexes 493 to 496.
  const std::vector<int64_t> values = indexed_values(1000);
  // The bound sets byte offsets against the number of values, so the search ends near the middle
  // of this 2000-byte block.
  EXPECT_EQ(sraw_of(values), (std::vector<uint16_t>{2493, 2494, 2496, 2495}));
}

TEST(CanonColorData, SrawSearchStartsPerLayout) {
  // First groups: count 582 at byte 58, count 653 at byte 76, count 5120 at byte 150.
  for (const auto& [count, level] : {std::pair{582u, 31u}, {653u, 40u}, {5120u, 77u}}) {
    // The marker is the second level of the first group, two words after its start: byte 58 is
    // word 29, a skipped word, and the levels begin at 30.
    const std::vector<int64_t> values = indexed_values(count, {{level, 1170}});
    EXPECT_EQ(sraw_of(values)[1], 1170) << count;
    EXPECT_EQ(sraw_of(values)[0], 2000 + level - 1) << count;
  }
}

TEST(CanonColorData, The674FamilyTakesItsSrawGroupAndSkipsTheSearchOnTheMarker) {
  const std::vector<int64_t> marked =
      indexed_values(1250, {{78, 10}, {79, 1170}, {80, 30}, {81, 40}});
  EXPECT_EQ(sraw_of(marked), (std::vector<uint16_t>{10, 1170, 40, 30}));
  // Word 79 is not the marker here, so the group at 78 is not final and the search has to go on to
  // the marker at 104, five groups later.
  const std::vector<int64_t> searched = indexed_values(1250, {{79, 20}, {104, 1170}});
  EXPECT_EQ(sraw_of(searched)[1], 1170);
}

TEST(CanonColorData, AKnownSrawMultiplierSkipsTheSearch) {
  auto prepare = [](_QVImageInfo* info) {
    const uint16_t known[4] = {7, 1170, 8, 9};
    std::copy(known, known + 4, info->canon.sraw_mul);
  };
  // The seeded values come back in their own order, without the swap applied to levels read from a
  // block.
  EXPECT_EQ(sraw_of(indexed_values(1000), 0, prepare), (std::vector<uint16_t>{7, 1170, 8, 9}));
}

TEST(CanonColorData, SmallCountsWriteNothing) {
  CanonNoteFile file;
  file.note().set(0x4001, TiffType::u16, indexed_values(400));
  auto record = file.read();
  EXPECT_EQ(record->info()->canon.sraw_mul[1], 0);
  EXPECT_EQ(record->info()->colour.camera_red, 0.0f);
  EXPECT_FALSE(record->info()->canon.has_canon_color_data_black);
}

TEST(CanonColorData, AHugeCountEndsTheSearchAtTheEndOfTheFile) {
  // Four thousand million bytes of groups: the last lies past the file and reads as zeroes.
  EXPECT_EQ(sraw_of(indexed_values(1000), 0xFFFFFFFF), (std::vector<uint16_t>{0, 0, 0, 0}));
}

}  // namespace
