// The Panasonic RW2 tags of an IFD and what the end of the IFD makes of them.
#include "rawdecoder/tiff/panasonic_rw2_tags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

// Reads the file's IFD chain into a record whose make is `make`.
std::unique_ptr<RecordOnBytes> read_rw2(const TiffBuilder& tiff, const char* make = "Panasonic",
                                        const char* model = "DMC-GX8") {
  auto record = std::make_unique<RecordOnBytes>(tiff);
  copy_text(record->info()->metadata.make, make);
  copy_text(record->info()->metadata.model, model);
  read_tiff_ifd_chain(0, record->first_ifd_offset(), record->info());
  return record;
}

class Rw2Tags : public ::testing::TestWithParam<ByteOrder> {};

// Limits 1500 at ISO 100 double to 3000, at ISO 200 they stay; black levels 143, 144, 143 give
// 158; a high-ISO multiplier of 512 is one stop; the raw format counts only after a multiplier.
TEST_P(Rw2Tags, LevelsExposureAndRawFormat) {
  for (const auto& [iso, maximum] : {std::pair{100, 3000}, std::pair{200, 1500}}) {
    TiffBuilder tiff(GetParam());
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set(0x000E, TiffType::u16, {1500});
    ifd.set(0x000F, TiffType::u16, {1500});
    ifd.set(0x0010, TiffType::u16, {1500});
    ifd.set(0x0017, TiffType::u16, {iso});
    ifd.set(0x0019, TiffType::u16, {512});
    ifd.set(0x001C, TiffType::u16, {143});
    ifd.set(0x001D, TiffType::u16, {144});
    ifd.set(0x001E, TiffType::u16, {143});
    ifd.set(0x002D, TiffType::u16, {6});
    const auto record = read_rw2(tiff);
    const _QVImageInfo& i = *record->info();
    EXPECT_EQ(i.levels.maximum, maximum);
    EXPECT_EQ(i.levels.black, 158);
    EXPECT_FLOAT_EQ(i.levels.camera_iso_exp, 1.0f);
    EXPECT_TRUE(i.panasonic.is_panasonic_raw);
    EXPECT_EQ(i.panasonic.pana_raw_type, 6);
  }
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set(0x002D, TiffType::u16, {6});
  EXPECT_FALSE(read_rw2(tiff)->info()->panasonic.is_panasonic_raw);
}

// Block 2 sets five presets from red, green and blue levels; the as-shot balance takes
// daylight while it is unset.
TEST_P(Rw2Tags, WhiteBalanceBlockTwo) {
  TiffBuilder tiff(GetParam());
  std::vector<uint8_t> block(50, 0);
  const bool little = GetParam() == ByteOrder::little;
  const auto put = [&](size_t at, uint16_t v) {
    block[at] = uint8_t(little ? v : v >> 8);
    block[at + 1] = uint8_t(little ? v >> 8 : v);
  };
  put(4, 512), put(6, 256), put(8, 384);  // daylight
  put(12, 600), put(14, 256), put(16, 300);  // cloudy, after a skipped word
  tiff.add_ifd().set_bytes(0x0027, TiffType::undefined, block);
  const auto record = read_rw2(tiff, "Other");
  const _QVImageInfo& i = *record->info();
  EXPECT_FLOAT_EQ(i.colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(i.colour.daylight_blue, 1.5f);
  EXPECT_FLOAT_EQ(i.colour.cloudy_red, 600.0f / 256);
  EXPECT_FLOAT_EQ(i.colour.cam_mul[0], 2.0f);
  EXPECT_FLOAT_EQ(i.colour.cam_mul[2], 1.5f);
}

// The distortion table: identity when its in-use byte is not 1; otherwise the scale and the
// model's share of the terms.
TEST_P(Rw2Tags, DistortionTable) {
  for (const bool in_use : {false, true}) {
    TiffBuilder tiff(GetParam());
    const bool little = GetParam() == ByteOrder::little;
    std::vector<uint8_t> table(32, 0);
    const auto put = [&](size_t word, int16_t v) {
      table[2 * word] = uint8_t(little ? v : v >> 8);
      table[2 * word + 1] = uint8_t(little ? v >> 8 : v);
    };
    put(5, 16384);  // s = 2
    put(8, -3277);
    put(4, 1000);
    put(11, 200);
    table[14] = in_use ? 1 : 0;  // first byte of word 7 in file order
    tiff.add_ifd().set_bytes(0x0119, TiffType::undefined, table);
    const auto record = read_rw2(tiff, "Panasonic", "DMC-LX100");
    ASSERT_NE(record->info()->dng.dng_warp_data, nullptr);
    const double* kr = record->info()->dng.dng_warp_data->radial_coefficients[0];
    if (!in_use) {
      EXPECT_EQ((std::vector<double>(kr, kr + 4)), (std::vector<double>{1, 0, 0, 0}));
      continue;
    }
    EXPECT_DOUBLE_EQ(kr[0], 2.0);
    EXPECT_DOUBLE_EQ(kr[1], 0.75 * 3277.0 / 32768 * 2);
    EXPECT_DOUBLE_EQ(kr[2], 0.75 * -1000.0 / 32768 * 2);
    EXPECT_DOUBLE_EQ(kr[3], 0.75 * -200.0 / 32768 * 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, Rw2Tags, ::testing::Values(ByteOrder::little, ByteOrder::big));

// White-balance levels count for any make, relative to the smallest; borders count only for
// Panasonic and Leica and need a left or top border.
TEST(Rw2TagsFinish, BalanceForEveryMakeBordersForPanasonicOnly) {
  for (const char* make : {"Panasonic", "Other"}) {
    TiffBuilder tiff;
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set(0x0024, TiffType::u16, {500});
    ifd.set(0x0025, TiffType::u16, {256});
    ifd.set(0x0026, TiffType::u16, {400});
    ifd.set(0x0004, TiffType::u16, {8});
    ifd.set(0x0005, TiffType::u16, {16});
    ifd.set(0x0006, TiffType::u16, {3000});
    ifd.set(0x0007, TiffType::u16, {4016});
    const auto record = read_rw2(tiff, make);
    const _QVImageInfo& i = *record->info();
    EXPECT_NEAR(i.colour.camera_red, 1.953, 0.001);
    EXPECT_FLOAT_EQ(i.colour.camera_blue, 1.5625f);
    const bool panasonic = make[0] == 'P';
    EXPECT_EQ(i.geometry.left_margin, panasonic ? 16 : 0) << make;
    EXPECT_EQ(i.geometry.width, panasonic ? 4000 : 0) << make;
    EXPECT_EQ(i.geometry.height, panasonic ? 2992 : 0) << make;
  }
}

}  // namespace
