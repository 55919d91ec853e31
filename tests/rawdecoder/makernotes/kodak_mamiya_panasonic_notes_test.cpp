// The small maker-note readers: Kodak (balance, raw size, CFA and crop trims), Mamiya (fixed
// presets and the as-shot choice) and Panasonic (the lens name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/makernotes/kodak_maker_note.h"
#include "rawdecoder/makernotes/mamiya_maker_note.h"
#include "rawdecoder/makernotes/panasonic_maker_note.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;

class KodakNote : public ::testing::TestWithParam<ByteOrder> {};

// A balance block of 614 bytes holds its two big-endian levels at 176; the sub-IFD at its own
// file position gives the raw size, the pattern and the crop, centred by the trims.
TEST_P(KodakNote, GivesBalanceSizePatternAndTrims) {
  TiffBuilder tiff(GetParam());
  TiffIfd& note = tiff.add_ifd();
  std::vector<uint8_t> block(614, 0);
  block[176] = 0x02, block[177] = 0x00;  // 512
  block[178] = 0x01, block[179] = 0x80;  // 384
  note.set_bytes(0x0F00, TiffType::undefined, block);
  TiffIfd& sub = note.add_child(0xFF00, TiffType::u32);
  sub.set(0xF900, TiffType::u16, {3000});
  sub.set(0xF901, TiffType::u16, {2000});
  sub.set_bytes(0xF902, TiffType::undefined, std::vector<uint8_t>{'R', 'G', 'G', 'B'});
  sub.set(0xF907, TiffType::u16, {2901});
  sub.set(0xF908, TiffType::u16, {1999});
  RecordOnBytes record(tiff);
  _QVImageInfo* info = record.info();
  read_kodak_maker_note(NoteBytes{record.bytes(), 0}, 0, uint32_t(record.first_ifd_offset()),
                        info);
  EXPECT_FLOAT_EQ(info->colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.camera_blue, 1.5f);
  EXPECT_EQ(info->geometry.raw_width, 3000);
  EXPECT_EQ(info->geometry.raw_height, 2000);
  EXPECT_EQ(info->filters, 0x94949494u);
  EXPECT_EQ(info->geometry.left_trim, 49);
  EXPECT_EQ(info->geometry.right_trim, 50);
  EXPECT_EQ(info->geometry.top_trim, 0);
  EXPECT_EQ(info->geometry.bottom_trim, 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, KodakNote, ::testing::Values(ByteOrder::little, ByteOrder::big));

// Without crop entries the trims are 8, 8, 3, 3; a crop larger than the raw frame would give
// negative trims and leaves them as they were.
TEST(KodakNote, CropTrimsDefaultAndRefuseOversizedCrops) {
  for (const auto& [crop, left] : {std::pair{0, 8}, std::pair{4000, 77}}) {
    TiffBuilder tiff;
    TiffIfd& sub = tiff.add_ifd().add_child(0xFF00, TiffType::u32);
    sub.set(0xF900, TiffType::u16, {3000});
    sub.set(0xF901, TiffType::u16, {2000});
    if (crop != 0) {
      sub.set(0xF907, TiffType::u16, {crop});
      sub.set(0xF908, TiffType::u16, {1000});
    }
    RecordOnBytes record(tiff);
    record.info()->geometry.left_trim = 77;
    read_kodak_maker_note(NoteBytes{record.bytes(), 0}, 0, uint32_t(record.first_ifd_offset()),
                          record.info());
    EXPECT_EQ(record.info()->geometry.left_trim, left) << crop;
  }
}

TEST(MamiyaNote, SelectorPicksThePresetOrNone) {
  for (const auto& [selector, red] : {std::pair{3, 1.19646f}, std::pair{6, 0.87975f},
                                      std::pair{9, 0.0f}}) {
    std::vector<uint8_t> bytes(81300, 0);
    bytes[100 + 81137] = uint8_t(selector);
    RecordOnBytes record(bytes, ByteOrder::little);
    read_mamiya_maker_note(NoteBytes{record.bytes(), 0}, 40, 60, record.info());
    EXPECT_FLOAT_EQ(record.info()->colour.camera_red, red) << selector;
    EXPECT_FLOAT_EQ(record.info()->colour.daylight_blue, 1.32986f);
    EXPECT_FLOAT_EQ(record.info()->colour.shade_red, 1.4076f);
    EXPECT_EQ(record.info()->colour.tungsten_temperature, 3200.0f);
  }
}

// Trailing blanks and NULs are cut; a name of blanks only becomes the empty text; names
// shorter than 5 bytes are not read.
TEST(PanasonicNote, LensNameWithoutTrailingBlanks) {
  struct Case {
    std::string stored;
    const char* expected;
  };
  for (const Case& c : {Case{"LUMIX G 20/F1.7   ", "LUMIX G 20/F1.7"}, Case{"      ", ""},
                        Case{"G1", nullptr}}) {
    TiffBuilder tiff(ByteOrder::big);
    tiff.add_ifd().set_ascii(0x0051, c.stored);
    RecordOnBytes record(tiff);
    read_panasonic_maker_note(NoteBytes{record.bytes(), 0}, 0,
                              uint32_t(record.first_ifd_offset()), record.info()->order,
                              record.info());
    if (c.expected == nullptr) {
      EXPECT_EQ(record.info()->metadata.lens_model, nullptr);
    } else {
      ASSERT_NE(record.info()->metadata.lens_model, nullptr);
      EXPECT_STREQ(record.info()->metadata.lens_model, c.expected);
    }
  }
}

}  // namespace
