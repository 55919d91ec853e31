/*
 * Checks how Kodak tags fill the image record, both those in the main IFD and those in a private
 * IFD attached as its child. Each case writes entries through a builder and then inspects colour
 * balance, curve, compression or exposure fields of the record. The table is handed to the shared
 * TagTableTest runner, and the suite is instantiated for little- and big-endian files.
 */
#include "rawdecoder/tiff/kodak_ifd_tags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rawdecoder/record/curve_table.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;
using tiff_test::TagCase;

// Tag numbers inside the private IFD. The balance index selects which preset becomes the camera
// balance, unless as-shot levels supply one.
constexpr uint16_t kBalanceIndex = 1020;
constexpr uint16_t kAsShotLevels = 1021;
constexpr uint16_t kTungstenPreset = 2121;
constexpr uint16_t kCurve = 2317;
constexpr uint16_t kIso = 6020;

// The tungsten preset as three rationals: red 2/1, green `green`/1, blue 4/1.
void tungsten_preset(TiffIfd& kodak, int64_t green_denominator) {
  // Written as six plain u32 values, numerator before denominator, rather than with the TIFF
  // rational type. Passing 0 makes only the middle fraction unusable.
  kodak.set(kTungstenPreset, TiffType::u32, {2, 1, 1, green_denominator, 4, 1});
}

// 72 bytes whose three 16-bit values at byte 40 are the as-shot levels.
void as_shot_levels(TiffIfd& kodak, ByteOrder order) {
  std::vector<uint8_t> block(72, 0);
  const uint16_t levels[3] = {1024, 2048, 512};
  for (int i = 0; i < 3; ++i) {
    const bool little = order == ByteOrder::little;
    // The block is stored as opaque bytes, so the levels have to be laid out in the file's order
    // by hand: 1024 is 00 04 in a little-endian file and 04 00 in a big-endian one.
    block[size_t(40 + 2 * i)] = uint8_t(little ? levels[i] : levels[i] >> 8);
    block[size_t(41 + 2 * i)] = uint8_t(little ? levels[i] >> 8 : levels[i]);
  }
  kodak.set_bytes(kAsShotLevels, TiffType::undefined, block);
}

void expect_camera(RecordOnBytes& r, float red, float green, float blue) {
  EXPECT_FLOAT_EQ(r.info()->colour.camera_red, red);
  EXPECT_FLOAT_EQ(r.info()->colour.camera_green, green);
  EXPECT_FLOAT_EQ(r.info()->colour.camera_blue, blue);
}

std::vector<TagCase> kodak_cases() {
  return {
      {"The named preset becomes the camera's balance",
       [](TiffIfd& ifd, ByteOrder) {
         TiffIfd& kodak = ifd.add_child(kKodakIfdTag);
         // Index 1 selects the tungsten preset, although its tag comes later in the IFD than the
         // index. The check therefore expects the camera balance to equal the tungsten one.
         kodak.set(kBalanceIndex, TiffType::u16, {1});
         tungsten_preset(kodak, 1);
         kodak.set(kIso, TiffType::u16, {400});
       },
       [](RecordOnBytes& r) {
         EXPECT_FLOAT_EQ(r.info()->colour.tungsten_red, 2.0f);
         EXPECT_FLOAT_EQ(r.info()->colour.tungsten_green, 4.0f);
         EXPECT_FLOAT_EQ(r.info()->colour.tungsten_blue, 1.0f);
         EXPECT_FLOAT_EQ(r.info()->colour.tungsten_temperature, 3200.0f);
         expect_camera(r, 2.0f, 4.0f, 1.0f);
         EXPECT_EQ(r.info()->metadata.iso_speed[0], 400u);
       }},
      {"As-shot levels after the index keep their own balance",
       [](TiffIfd& ifd, ByteOrder order) {
         TiffIfd& kodak = ifd.add_child(kKodakIfdTag);
         kodak.set(kBalanceIndex, TiffType::u16, {1});
         // Each level is divided into the green one: 2048/1024 = 2, 2048/2048 = 1 and 2048/512 =
         // 4. The preset named by the index must not replace these.
         as_shot_levels(kodak, order);
         tungsten_preset(kodak, 1);
       },
       [](RecordOnBytes& r) { expect_camera(r, 2.0f, 1.0f, 4.0f); }},
      {"A zero denominator leaves the preset absent",
       [](TiffIfd& ifd, ByteOrder) {
         TiffIfd& kodak = ifd.add_child(kKodakIfdTag);
         kodak.set(kBalanceIndex, TiffType::u32, {1});
         // One bad denominator discards the whole preset: red stays 0 although its own fraction is
         // valid, and the camera balance has nothing to copy.
         tungsten_preset(kodak, 0);
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->colour.tungsten_red, 0.0f);
         EXPECT_EQ(r.info()->colour.camera_red, 0.0f);
       }},
      {"The private curve is capped at the table",
       [](TiffIfd& ifd, ByteOrder) {
         TiffIfd& kodak = ifd.add_child(kKodakIfdTag);
         // 5000 entries exceed the table, so the recorded length is cut to kCurveTableSize.
         kodak.set(kCurve, TiffType::u16, std::vector<int64_t>(5000, 7));
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->curve_length, uint32_t(kCurveTableSize));
         // Two neighbouring 16-bit entries of 7 read as 0x00070007 in either byte order, so the
         // mask works for both.
         EXPECT_EQ(r.u32_at(uint64_t(r.info()->curve_offset)) & 0xFFFF, 7u);
       }},
      {"A main-IFD curve of 65536 entries is capped",
       [](TiffIfd& ifd, ByteOrder) { ifd.add_raw(kKodakCurveTag, 3, 65536, 1000); },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->curve_length, uint32_t(kCurveTableSize));
         EXPECT_EQ(r.info()->curve_offset, 1000);
       }},
      {"A rational compressed-bits value keeps its numerator",
       [](TiffIfd& ifd, ByteOrder) {
         ifd.set_rationals(TiffTag::kCompressedBitsPerPixel, {{243, 100}});
       },
       [](RecordOnBytes& r) { EXPECT_EQ(r.info()->kodak.kodak_cbpp, 243u); }},
      {"A private IFD of 2000 entries is passed over",
       [](TiffIfd& ifd, ByteOrder) {
         TiffIfd& kodak = ifd.add_child(kKodakIfdTag);
         kodak.set(kBalanceIndex, TiffType::u16, {1});
         tungsten_preset(kodak, 1);
         // The entries written above are valid, so only the claimed count can cause the private
         // IFD to be skipped. The exposure time in the main IFD shows that reading goes on: its
         // denominator, 125, still arrives.
         kodak.claim_entry_count(2000);
         ifd.set_rationals(TiffTag::kExposureTime, {{1, 125}});
       },
       [](RecordOnBytes& r) {
         EXPECT_EQ(r.info()->colour.tungsten_red, 0.0f);
         EXPECT_EQ(r.info()->colour.camera_red, 0.0f);
         EXPECT_EQ(r.info()->metadata.exposure_time[1], 125u);
       }},
  };
}

class KodakIfdTags : public tiff_test::TagTableTest {};

TEST_P(KodakIfdTags, PrivateIfdAndCurve) { run(kodak_cases()); }

INSTANTIATE_TEST_SUITE_P(BothOrders, KodakIfdTags,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
