#include "rawdecoder/makernotes/sony_maker_note.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using sony_fixtures::MultiShot;
using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::record_order;
using tiff_test::RecordOnBytes;

// A Sony note as the first IFD of a file of its own, read in the file's order.
struct SonyNote {
  explicit SonyNote(ByteOrder order = ByteOrder::little) : tiff(order), note(tiff.add_ifd()) {}
  std::unique_ptr<RecordOnBytes> read() const {
    auto record = std::make_unique<RecordOnBytes>(tiff);
    _QVImageInfo* info = record->info();
    read_sony_maker_note(record->bytes(), 0, uint32_t(record->first_ifd_offset()),
                         record_order(tiff.order()), info);
    return record;
  }
  TiffBuilder tiff;
  TiffIfd& note;
};

TEST(SonyMakerNote, ReadsModelIdLensTypeAndSwitches) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    SonyNote file(order);
    file.note.set(0xB001, TiffType::u16, {0x16A});
    file.note.set(0xB027, TiffType::u32, {1000});
    file.note.set(0x2011, TiffType::u32, {0});
    file.note.set(0x2012, TiffType::u32, {1});
    file.note.set(0x2013, TiffType::u16, {0});  // not a LONG: passed over
    const auto record = file.read();
    const _QVImageInfo* info = record->info();
    EXPECT_EQ(info->sony.sony_model_id, 0x16A);
    EXPECT_EQ(std::vector<uint8_t>(info->metadata.lensID, info->metadata.lensID + 6),
              (std::vector<uint8_t>{0x00, 0x00, 0x27, 0x11, 1, 1}));  // 10001
    EXPECT_FALSE(info->cameraLensCorrectionVignettingEnabled);
    EXPECT_TRUE(info->cameraLensCorrectionTCAEnabled);
    EXPECT_TRUE(info->cameraLensCorrectionDistortionEnabled);
  }
}

TEST(SonyMakerNote, LensTypesBelow1000StayAsTheyAre) {
  SonyNote file;
  file.note.set(0xB027, TiffType::u32, {999});
  const auto record = file.read();
  EXPECT_EQ(record->info()->metadata.lensID[2], 0x03);
  EXPECT_EQ(record->info()->metadata.lensID[3], 0xE7);
}

TEST(SonyMakerNote, ReadsTheEncipheredMultiShotBlock) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    bool multi_shot;
  };
  std::vector<uint8_t> four = sony_fixtures::multi_shot_block(MultiShot{0x01020306, 4});
  std::vector<uint8_t> single = sony_fixtures::multi_shot_block(MultiShot{6, 1});
  std::vector<uint8_t> other_version = four;
  other_version[0] = 0x31;
  std::vector<uint8_t> short_block(four.begin(), four.begin() + 22);
  const Case cases[] = {{"FourShots", four, true},
                        {"OneShot", single, false},
                        {"Version31", other_version, false},
                        {"Shorter", short_block, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SonyNote file;
    file.note.set_bytes(0x9400, TiffType::undefined, c.block);
    const auto record = file.read();
    const _QVImageInfo* info = record->info();
    EXPECT_EQ(info->sony.sony_is_multi_shot, c.multi_shot);
    EXPECT_EQ(info->sony.sony_multi_shot_image_num, c.multi_shot ? 0x01020306u : 0u);
    EXPECT_EQ(info->sony.sony_multi_shot_image_count, c.multi_shot ? 4u : 0u);
  }
}

TEST(SonyMakerNote, DecipherTableInvertsCubingModulo249) {
  const std::array<uint8_t, 256>& table = sony_decipher_table();
  for (uint32_t x = 0; x < 249; ++x) EXPECT_EQ(table[x * x % 249 * x % 249], x);
  for (uint32_t x = 249; x < 256; ++x) EXPECT_EQ(table[x], x);
}

// The Minolta-style sub-IFD gives the thumbnail.
TEST(SonyMakerNote, ThumbnailComesFromTheMinoltaSubIfd) {
  SonyNote file;
  TiffIfd& minolta = file.note.add_child(0xB028);
  minolta.set(0x0088, TiffType::u32, {5000});
  minolta.set(0x0089, TiffType::u32, {1234});
  const auto record = file.read();
  EXPECT_EQ(record->info()->thumbnail.thumb_offset, 5000);
  EXPECT_EQ(record->info()->thumbnail.thumb_length, 1234u);
}

}  // namespace
