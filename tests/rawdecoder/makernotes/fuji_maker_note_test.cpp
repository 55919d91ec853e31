// The Fuji maker note's directory: light source, focus mode, EXR mode, shutter and the
// dynamic-range settings with the exposure they hold back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/makernotes/fuji_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// An entry whose value fits in the entry itself, so no offset is needed. Only the low 16 bits of
// the four-byte value field can be set; note_directory zeroes the rest.
struct NoteEntry {
  uint16_t tag, type;
  uint32_t count;
  uint16_t value;
};

// A little-endian directory at position 0.
std::vector<uint8_t> note_directory(const std::vector<NoteEntry>& entries) {
  // A two-byte count comes first and each entry takes 12 bytes, low byte first, so one entry makes
  // a directory of 14 bytes. Nothing follows the last entry.
  std::vector<uint8_t> b = {uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
  for (const NoteEntry& e : entries) {
    b.insert(b.end(), {uint8_t(e.tag), uint8_t(e.tag >> 8), uint8_t(e.type), uint8_t(e.type >> 8),
                       uint8_t(e.count), uint8_t(e.count >> 8), uint8_t(e.count >> 16),
                       uint8_t(e.count >> 24), uint8_t(e.value), uint8_t(e.value >> 8), 0, 0});
  }
  return b;
}

constexpr uint16_t kShort = 3;

// A row gives the note and the record's state before the read, then the expected results.
// edr_before is not zero, so an exposure the reader leaves alone can be told from one it sets to
// 0.
struct NoteCase {
  std::string name;
  std::vector<NoteEntry> entries;
  int16_t exr_base = -9999;
  int32_t secondary = 0;
  std::string model = "X-T1";
  float edr_before = 0.5f;
  float edr = 0.5f;
  uint16_t development_dr = 0;
};

class FujiNoteRanges : public ::testing::TestWithParam<NoteCase> {};

TEST_P(FujiNoteRanges, HoldBackTheirExposure) {
  const NoteCase& c = GetParam();
  DefaultedRecord r;
  // Model, base exposure and the secondary flag must be in the record before the read, since the
  // expected exposure depends on them as well as on the tags.
  copy_text(r.info.metadata.model, c.model);
  r.info.fuji.fuji_exr_base_exp = c.exr_base;
  r.info.fuji.has_fuji_secondary = c.secondary;
  r.info.levels.camera_edr_exp = c.edr_before;
  read_fuji_maker_note(note_directory(c.entries), 0, &r.info);
  EXPECT_FLOAT_EQ(r.info.levels.camera_edr_exp, c.edr);
  EXPECT_EQ(r.info.fuji.fuji_development_dr, c.development_dr);
}

// Exposures such as 2 for 400 and 0.3785 for 130 are base-2 logarithms of the range over 100, to
// four places; EXPECT_FLOAT_EQ would reject the unrounded 0.378512. A range of 250 also ends at 2,
// not at log2(2.5) = 1.32. With base -100 the exposure changes in the row where 0x1400 is 3 and
// not in the row without that tag, yet both record the development range. The last two rows pin
// the model test to the whole name: X-S1 turns 200 into 2, X-S10 into 1.
const NoteCase kRangeCases[] = {
    {"Range400", {{0x1403, kShort, 1, 400}}, -9999, 0, "X-T1", 0.5f, 2.0f, 400},
    {"Range130", {{0x1403, kShort, 1, 130}}, -9999, 0, "X-T1", 0.5f, 0.3785f, 130},
    {"UnlistedRange", {{0x1403, kShort, 1, 250}}, -9999, 0, "X-T1", 0.5f, 2.0f, 250},
    {"WideFlagWithBaseSet",
     {{0x1400, kShort, 1, 3}, {0x1403, kShort, 1, 400}},
     -100,
     0,
     "X-T1",
     0.5f,
     2.0f,
     400},
    {"BaseSetWithoutFlag", {{0x1403, kShort, 1, 400}}, -100, 0, "X-T1", 0.5f, 0.5f, 400},
    {"SettingHigh", {{0x1402, kShort, 1, 0x200}}, -9999, 0, "X-T1", 0.5f, 1.2016f, 0},
    {"SettingAutoWithoutFlag", {{0x1402, kShort, 1, 0x8000}}, -9999, 0, "X-T1", 0.5f, 0.5f, 0},
    {"SettingAutoWithFlag",
     {{0x1400, kShort, 1, 3}, {0x1402, kShort, 1, 0}},
     -9999,
     0,
     "X-T1",
     0.5f,
     2.0f,
     0},
    {"Priority", {{0x1444, kShort, 1, 2}}, -9999, 0, "X-T1", 0.5f, 0.5f, 400},
    {"PriorityNotShort", {{0x1445, 4, 1, 2}}, -9999, 0, "X-T1", 0.5f, 0.5f, 0},
    {"XS1SecondFrame", {{0x1403, kShort, 1, 200}}, -9999, 1, "X-S1", 0.5f, 2.0f, 200},
    {"XS10SecondFrame", {{0x1403, kShort, 1, 200}}, -9999, 1, "X-S10", 0.5f, 1.0f, 200},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name of a new row too.
INSTANTIATE_TEST_SUITE_P(Settings, FujiNoteRanges, ::testing::ValuesIn(kRangeCases),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(FujiNote, LightSourceFocusExrAndShutter) {
  struct Case {
    uint16_t balance, light_source, white_balance;
  };
  // A balance of 0xF00 leaves the light source at 0 yet still sets white_balance to 1; of these
  // four, only a balance of 0 gives 0 for both.
  for (const Case& c : {Case{0x302, 15, 1}, Case{0, 0, 0}, Case{0x400, 3, 1}, Case{0xF00, 0, 1}}) {
    DefaultedRecord r;
    read_fuji_maker_note(note_directory({{0x1002, kShort, 1, c.balance},
                                         {0x1021, kShort, 1, 1},
                                         {0x1034, kShort, 1, 0x300},
                                         {0x1050, kShort, 1, 1},
                                         {0x140B, kShort, 1, 200}}),
                         0, &r.info);
    EXPECT_EQ(r.info.metadata.light_source, c.light_source) << c.balance;
    EXPECT_EQ(r.info.metadata.white_balance, c.white_balance) << c.balance;
    EXPECT_STREQ(r.info.metadata.focus_mode, "Manual");
    // The stored 0x300 is expected as 3, its high byte.
    EXPECT_EQ(r.info.fuji.fuji_exr_mode, 3);
    EXPECT_TRUE(r.info.fuji.fuji_electronic_shutter_used);
    EXPECT_EQ(r.info.fuji.fuji_auto_dr, 200);
  }
}

// A directory that claims more entries than its bytes hold reads only those there; a position
// outside the bytes reads nothing.
TEST(FujiNote, ShortDirectoriesStopAtTheirEnd) {
  std::vector<uint8_t> note = note_directory({{0x1021, kShort, 1, 0}});
  // The count now says 255, while the 14 bytes have room for one entry.
  note[0] = 0xFF;
  DefaultedRecord r;
  read_fuji_maker_note(note, 0, &r.info);
  EXPECT_STREQ(r.info.metadata.focus_mode, "Auto");
  // The same record is used again, so reading nothing shows as the earlier text left in place.
  read_fuji_maker_note(note, 5000, &r.info);
  read_fuji_maker_note(note, -1, &r.info);
  EXPECT_STREQ(r.info.metadata.focus_mode, "Auto");
}

}  // namespace
