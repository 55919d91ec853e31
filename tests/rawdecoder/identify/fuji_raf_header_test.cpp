// The RAF header directory: sizes, sensor layout, presets, the crop's trims and the maker's
// raw-data block, read from hand-made directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/fuji_raf_header.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A header directory (big-endian) at file position 0.
class Directory {
 public:
  // Splits each word high byte first and hands over to bytes(), so the length stored is twice the
  // number of words. Returning the directory lets calls be chained.
  Directory& entry(uint16_t tag, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> data;
    for (uint16_t w : words) data.insert(data.end(), {uint8_t(w >> 8), uint8_t(w)});
    return bytes(tag, data);
  }
  // Writes tag, length in bytes and data with no padding between entries. The length has 16 bits,
  // so data must stay below 65536 bytes or the entries after it would be misread.
  Directory& bytes(uint16_t tag, const std::vector<uint8_t>& data) {
    put16(tag);
    put16(uint16_t(data.size()));
    entries_.insert(entries_.end(), data.begin(), data.end());
    ++count_;
    return *this;
  }
  // The 32-bit entry count comes first in the file but is known only at the end, so entries are
  // collected separately and joined here.
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> f = {uint8_t(count_ >> 24), uint8_t(count_ >> 16), uint8_t(count_ >> 8),
                              uint8_t(count_)};
    f.insert(f.end(), entries_.begin(), entries_.end());
    return f;
  }

 private:
  void put16(uint16_t v) { entries_.insert(entries_.end(), {uint8_t(v >> 8), uint8_t(v)}); }
  std::vector<uint8_t> entries_;
  uint32_t count_ = 0;
};

struct HeaderRecord : DefaultedRecord {
  // The bytes are kept as a member because the record is lent them; a temporary would be gone once
  // the constructor returns.
  explicit HeaderRecord(const Directory& d) : bytes(d.file()) {
    lend_file_bytes(&info, bytes);
    // Has to precede the read, since the directory's words are stored high byte first.
    info.order = kByteOrderMotorola;
    read_raf_header(0, &info);
  }
  std::vector<uint8_t> bytes;
};

TEST(RafHeader, ReadsSizesLayoutAndPattern) {
  std::vector<uint8_t> pattern(36);
  for (size_t i = 0; i < 36; ++i) pattern[i] = uint8_t(i % 3 | 4);  // high bits are dropped
  HeaderRecord h(Directory()
                     .entry(0x100, {4000, 6032})
                     .entry(0x121, {2848, 4284})
                     .bytes(0x130, {0x00, 0x08})
                     .bytes(0x131, pattern));
  // Size entries hold the height first and the width second.
  EXPECT_EQ(h.info.geometry.raw_height, 4000);
  EXPECT_EQ(h.info.geometry.raw_width, 6032);
  EXPECT_EQ(h.info.geometry.height, 2848);
  // The stored 4284 is expected back 3 larger, while the height beside it is unchanged.
  EXPECT_EQ(h.info.geometry.width, 4287);
  EXPECT_EQ(h.info.fuji.fuji_layout, 0);
  EXPECT_EQ(h.info.load_raw, load_unpacked_16bit_raw);
  EXPECT_EQ(h.info.filters, kFiltersXTrans);
  EXPECT_EQ(h.info.xtrans[5][5], 0);  // the first byte is the last cell
  EXPECT_EQ(h.info.xtrans[5][4], 1);
  // The 36 bytes fill the table backwards: byte i lands in cell 35 - i, so the top left cell takes
  // byte 35, whose value is 35 % 3 = 2 once the added 4 is masked off.
  EXPECT_EQ(h.info.xtrans[0][0], 35 % 3);
  EXPECT_EQ(h.info.fuji.fuji_exr_base_exp, -9999);
}

TEST(RafHeader, HalfRowLayoutDoublesHeightInsteadOfTrimming) {
  HeaderRecord h(Directory()
                     .entry(0x100, {2000, 3000})
                     .entry(0x121, {1000, 2000})
                     .entry(0x110, {10, 20})
                     .entry(0x111, {900, 1800})
                     .bytes(0x130, {0x80, 0x00}));
  // The top bit of the first layout byte gives 1 here and 0 in the test above. The second byte
  // picks the loader: 0x08 led to the unpacked one, 0x00 leads to the rotated one.
  EXPECT_EQ(h.info.fuji.fuji_layout, 1);
  EXPECT_EQ(h.info.load_raw, load_fuji_rotated_raw);
  // The height doubles from 1000 to 2000 and the width halves from 2000 to 1000.
  EXPECT_EQ(h.info.geometry.height, 2000);
  EXPECT_EQ(h.info.geometry.width, 1000);
  // The crop entries are present with an origin of 10, yet they set no trim for this layout.
  EXPECT_EQ(h.info.geometry.camera_crop_top_trim, 0);
}

TEST(RafHeader, PresetsFromFourWords) {
  HeaderRecord h(Directory()
                     .entry(0x2200, {300, 600, 300, 450, 0, 0, 0, 0})
                     .entry(0x2000, {200, 500, 0, 300, 0, 0, 0, 0})  // zero divisor: left unset
                     .entry(0x2400, {100, 100, 100, 100}));          // wrong length: passed over
  // The first and third words divide the second and fourth: 600 / 300 = 2 for red and 450 / 300 =
  // 1.5 for blue. The one entry fills both the cloudy and the flash preset.
  EXPECT_FLOAT_EQ(h.info.colour.cloudy_red, 2.0f);
  EXPECT_FLOAT_EQ(h.info.colour.cloudy_blue, 1.5f);
  EXPECT_FLOAT_EQ(h.info.colour.flash_red, 2.0f);
  EXPECT_FLOAT_EQ(h.info.colour.flash_blue, 1.5f);
  // Red alone could be computed as 500 / 200, but a zero divisor for blue leaves the whole preset
  // unset.
  EXPECT_EQ(h.info.colour.auto_red, 0.0f);
  EXPECT_EQ(h.info.colour.tungsten_red, 0.0f);
  // The temperatures are filled in even though no tungsten or daylight preset was read.
  EXPECT_EQ(h.info.colour.tungsten_temperature, 3200.0f);
  EXPECT_EQ(h.info.colour.daylight_temperature, 5200.0f);
}

// Cropped 4000 x 6000 in a 4100 x 6200 frame, crop origin (40, 100).
TEST(RafHeader, CropTrimsFollowTheAspectRatio) {
  struct Case {
    // The ratio is stored like the sizes, height before width, so 16:9 is written as 9, 16.
    uint16_t aspect_first, aspect_second;
    int32_t left, right, top, bottom;
  };
  // 3:2 matches the crop; 1:1 narrows it by (6000 - 4000) / 2 on each side; 16:9 lowers it.
  const Case cases[] = {
      {2, 3, 100, 100, 40, 60}, {1, 1, 1100, 1100, 40, 60}, {9, 16, 100, 100, 40 + 312, 60 + 312}};
  for (const Case& c : cases) {
    HeaderRecord h(Directory()
                       .entry(0x100, {4100, 6200})
                       .entry(0x110, {40, 100})
                       .entry(0x111, {4000, 6000})
                       .entry(0x115, {c.aspect_first, c.aspect_second}));
    // The camera crop ignores the aspect ratio: right is 6200 - 100 - 6000 = 100 and bottom is
    // 4100 - 40 - 4000 = 60.
    EXPECT_EQ(h.info.geometry.camera_crop_left_trim, 100);
    EXPECT_EQ(h.info.geometry.camera_crop_right_trim, 100);
    EXPECT_EQ(h.info.geometry.camera_crop_top_trim, 40);
    EXPECT_EQ(h.info.geometry.camera_crop_bottom_trim, 60);
    // These trims add the aspect ratio's share to the crop. For 16:9 the height becomes 6000 x 9 /
    // 16 = 3375, and half of the 625 rows lost, rounded down, is 312.
    EXPECT_EQ(h.info.geometry.left_trim, c.left) << c.aspect_second << ":" << c.aspect_first;
    EXPECT_EQ(h.info.geometry.right_trim, c.right);
    EXPECT_EQ(h.info.geometry.top_trim, c.top);
    EXPECT_EQ(h.info.geometry.bottom_trim, c.bottom);
    EXPECT_EQ(h.info.fuji.fuji_full_width, 6000u);
  }
}

TEST(RafHeader, ExrExposure) {
  // The cast stores -200 as a 16-bit pattern, which the reader must take as signed. The second
  // word is the divisor: -200 / 100 = -2.
  HeaderRecord h(Directory().entry(0x9650, {uint16_t(-200), 100}));
  EXPECT_EQ(h.info.fuji.fuji_exr_base_exp, -200);
  EXPECT_FLOAT_EQ(h.info.levels.camera_edr_exp, 1.43f);  // -0.57 - (-2)
  // With a divisor of 0 no exposure is computed and the field stays 0.
  HeaderRecord unset(Directory().entry(0x9650, {uint16_t(-200), 0}));
  EXPECT_EQ(unset.info.levels.camera_edr_exp, 0.0f);
}

// The maker's raw-data block: output size, full size, aspect ratio and presets at the offsets
// its first value names; 0x26C0000 has two layouts, by the full width (which the block's own
// size raises when it is larger in both directions).
std::vector<uint8_t> raw_block(uint32_t first, uint32_t size_at, uint32_t wb_at) {
  // Sized from the larger offset, with 64 bytes to spare for the 36 bytes of presets or the 8
  // bytes of sizes written there.
  std::vector<uint8_t> b(std::max(size_at, wb_at) + 64, 0);
  // Writes the low byte first, unlike the directory around the block, so the reader has to switch
  // byte order for it.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put32(0, first);
  put32(4, 7800);  // the first of three that fits the raw width
  put32(8, 5200);
  put32(12, 7752);  // then a, b, c
  put32(16, 5184);
  put32(20, 4000);
  // Height, then width, at the offset the layout names; 6000 / 4000 = 1.5 gives the aspect ratio
  // of 15.
  put32(size_at, 4000);
  put32(size_at + 4, 6000);
  // Triples with the divisor first, then red and blue. Daylight is 604 / 302 = 2 and 453 / 302 =
  // 1.5, cloudy red is 755 / 302 = 2.5, and fluorescent is 300 / 200 = 1.5 and 500 / 200 = 2.5.
  const uint16_t wb[18] = {302, 604, 453, 302, 302, 302, 302, 755, 151,
                           0,   0,   0,   200, 300, 500, 302, 200, 900};
  for (size_t i = 0; i < 18; ++i) put16(wb_at + 2 * i, wb[i]);
  return b;
}

TEST(RafHeader, RawDataBlockSizesAspectAndPresets) {
  struct Case {
    uint16_t full_height, full_width;
    uint32_t size_at, wb_at;
    uint32_t final_full_width;
  };
  // The block states 5200 x 7800. Against 5300 x 7752 it is larger in width alone, so 7752 stays
  // and selects the first pair of offsets; against 5000 x 7000 it is larger in both, so the width
  // rises to 7800 and selects the second.
  for (const Case& c : {Case{5300, 7752, 3028, 3322, 7752}, Case{5000, 7000, 3020, 3202, 7800}}) {
    std::vector<uint8_t> block = raw_block(0x26C0000, c.size_at, c.wb_at);
    HeaderRecord h(Directory()
                       .entry(0x100, {5400, 7900})
                       .entry(0x111, {c.full_height, c.full_width})
                       .bytes(0xC000, block));
    EXPECT_EQ(h.info.geometry.width, 7800) << c.full_width;
    EXPECT_EQ(h.info.geometry.height, 5200);
    EXPECT_EQ(h.info.fuji.fuji_full_width, c.final_full_width);
    EXPECT_EQ(h.info.fuji.fuji_aspect_ratio, 15);
    EXPECT_FLOAT_EQ(h.info.colour.daylight_red, 2.0f);
    EXPECT_FLOAT_EQ(h.info.colour.daylight_blue, 1.5f);
    EXPECT_FLOAT_EQ(h.info.colour.cloudy_red, 2.5f);
    EXPECT_FLOAT_EQ(h.info.colour.flourescent_red, 1.5f);
    EXPECT_FLOAT_EQ(h.info.colour.flourescent_blue, 2.5f);
    EXPECT_EQ(h.info.colour.daylight_temperature, 5500.0f);
    EXPECT_EQ(h.info.colour.tungsten_temperature, 2800.0f);
  }
}

TEST(RafHeader, MoreThan255EntriesAreNotRead) {
  Directory d;
  // One entry over the limit, each valid by itself. A width of 0 afterwards means the whole
  // directory was skipped, not cut off after 255 entries.
  for (int i = 0; i < 256; ++i) d.entry(0x121, {100, 200});
  HeaderRecord h(d);
  EXPECT_EQ(h.info.geometry.width, 0);
  // The unset exposure value is still written, so it is stored whether or not the entries are
  // read.
  EXPECT_EQ(h.info.fuji.fuji_exr_base_exp, -9999);
}

}  // namespace
