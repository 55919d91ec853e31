// The Panasonic codes on hand-made streams: cases the kit's pictures never take.
#include "rawdecoder/loaders/panasonic_loaders.h"

#include <gtest/gtest.h>

#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

using panasonic_fixtures::BlockBitWriter;

// One row of `width` samples decoded from `data` (placed at file offset 0).
std::vector<uint16_t> decode_row(LoadRawFn loader, const std::vector<uint8_t>& data,
                                 int32_t width, int32_t* error) {
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  info->geometry.raw_width = info->geometry.width = width;
  info->geometry.raw_height = info->geometry.height = 1;
  info->geometry.top_margin = info->geometry.left_margin = 0;
  std::vector<uint16_t> out(size_t(width), 0xEEEE);
  info->cfa_pix = out.data();
  info->cfa_pix_size = out.size() * sizeof(uint16_t);
  lend_file_bytes(info, data);
  info->error_code = 0;
  loader(info);
  *error = info->error_code;
  info->cfa_pix = nullptr;
  info->file_bytes = nullptr;
  return out;
}

// Selector 3 builds each member on the low 6 bits of the sample two places before it plus 16
// times its value: a value of 0 repeats those bits.
TEST(PanasonicFormat6, SelectorThreeKeepsTheLowBitsOfTheBase) {
  BlockBitWriter bits;
  bits.put(100, 8), bits.put(5, 6);  // 6405
  bits.put(7, 8), bits.put(63, 6);   // 511
  const uint32_t values[3][3] = {{10, 2, 0}, {1, 1, 0}, {1, 1, 0}};
  for (const auto& triple : values) {
    bits.put(3, 2);
    for (uint32_t v : triple) bits.put(v, 10);
  }
  bits.put(0, 4);
  int32_t error = 0;
  const std::vector<uint16_t> row =
      decode_row(load_panasonic_format6_raw, bits.take(), 11, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(row, (std::vector<uint16_t>{6405, 511, 165, 95, 37, 47, 53, 47, 69, 63, 5}));
}

// A parity whose flag reads 0 keeps predictor 0 until the group's last three samples, where
// the 4 bits after a zero flag are the sample; a zero code keeps the other parity's value.
TEST(PanasonicClassic, ZeroFlagWaitsUntilTheGroupsEnd) {
  BlockBitWriter bits;
  for (int i = 0; i < 14; ++i) {
    if (i % 3 == 2) bits.put(3, 2);
    if (i % 2 == 0) {
      bits.put(0, 8);
      if (i == 12) bits.put(9, 4);
    } else if (i == 1) {
      bits.put(0x20, 8), bits.put(3, 4);
    } else {
      bits.put(0, 8);
    }
  }
  int32_t error = 0;
  const std::vector<uint16_t> row = decode_row(load_panasonic_raw, bits.take(), 14, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(row, (std::vector<uint16_t>{0, 515, 0, 515, 0, 515, 0, 515, 0, 515, 0, 515, 9, 515}));
}

// Data shorter than one block is refused by every loader.
TEST(PanasonicLoaders, ShortBlockIsADataError) {
  const std::vector<uint8_t> data(1000, 0x55);
  for (LoadRawFn loader : {load_panasonic_raw, load_panasonic_packed12_raw,
                           load_panasonic_packed14_raw, load_panasonic_format6_raw}) {
    int32_t error = 0;
    decode_row(loader, data, 14, &error);
    EXPECT_EQ(error, kLoaderDataError);
  }
}

}  // namespace
