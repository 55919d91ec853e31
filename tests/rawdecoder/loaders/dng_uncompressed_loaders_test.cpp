/*
 * Checks the loaders for uncompressed DNG data by storing known samples in many block layouts and
 * depths and comparing what is decoded. The layout tests generate a picture, split it into strips
 * or tiles, encode each block on its own, place the blocks in a file and load it through a
 * DngRecord. The failure tests start from SmallCfa, a small record that loads, and change one
 * property at a time, expecting a given error code and an output still full of kUntouchedSample.
 * Further tests cover plane counts, samples wider than 16 bits and cancelling.
 */
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/byte_order.h"
#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/support/bit_writer.h"

namespace {

using loader_tests::BlockGrid;
using loader_tests::DngRecord;
using loader_tests::kUntouchedSample;
using test_support::BitOrder;
using test_support::BitWriter;

// Cut to the sample depth before it is stored, giving 0xA5 at 8 bits, 0x3A5 at 10 and 0x05 at 5.
constexpr uint16_t kPad = 0x0FA5;  // tile samples beyond the image

// Decides the samples stored per pixel and the buffer compared: kCfa stores one and fills the CFA
// plane, kRgb stores three and fills RGB, kMono stores one and expects it three times in RGB.
enum class Kind { kCfa, kRgb, kMono };

// A picture with no two neighbouring samples alike, limited to `bits` (16 at most).
std::vector<uint16_t> picture(uint64_t rows, uint64_t row_samples, uint32_t bits) {
  std::vector<uint16_t> image(rows * row_samples);
  // The 16-bit mask is written out so that the shift is used only for smaller depths; at 5 bits it
  // gives 31.
  const uint32_t mask = bits >= 16 ? 0xFFFF : (1u << bits) - 1;
  // The product is taken in 64 bits, and the mask keeps the low bits of what the shift leaves.
  // Index 1 gives 28403 at 16 bits, 243 at 8 bits and 19 at 5 bits.
  for (uint64_t i = 0; i < image.size(); ++i) image[i] = uint16_t((i * 2654435761u >> 7) & mask);
  return image;
}

// One block's samples as stored: bytes, words or dwords in the file's order, or an MSB-first
// bit stream.
std::vector<uint8_t> encode(const std::vector<uint32_t>& samples, uint32_t bits, bool big_endian) {
  std::vector<uint8_t> bytes;
  if (bits == 8 || bits == 16 || bits == 32) {
    const uint32_t size = bits / 8;
    for (uint32_t s : samples) {
      for (uint32_t b = 0; b < size; ++b) {
        // For the 16-bit sample 0x1234, big-endian order shifts by 8 and then 0, giving 12 34;
        // little-endian order shifts by 0 and then 8, giving 34 12.
        const uint32_t shift = 8 * (big_endian ? size - 1 - b : b);
        bytes.push_back(uint8_t(s >> shift));
      }
    }
    return bytes;
  }
  // Other depths ignore big_endian, so a packed case marked big-endian differs only in the order
  // its record declares. A new writer for each call makes each block a separate bit stream, while
  // rows within a block follow one another without padding.
  BitWriter writer(BitOrder::msb_first);
  for (uint32_t s : samples) writer.put(s, int(bits));
  return writer.take();
}

// Widens the samples so that 16-bit pictures and the 32-bit values of the saturation test share
// one encoder.
std::vector<uint8_t> encode(const std::vector<uint16_t>& samples, uint32_t bits, bool big_endian) {
  return encode(std::vector<uint32_t>(samples.begin(), samples.end()), bits, big_endian);
}

struct LayoutCase {
  std::string name;
  LoadRawFn loader;
  Kind kind;
  uint32_t bits;
  bool big_endian;
  int32_t width, height;
  bool tiles;
  int32_t block_width, block_height;  // tiles: tile size; strips: rows_per_strip in block_height
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DngUncompressedLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(DngUncompressedLayouts, DecodeEverySampleInPlace) {
  const LayoutCase& c = GetParam();
  const uint64_t spp = c.kind == Kind::kRgb ? 3 : 1;
  const uint64_t row_samples = uint64_t(c.width) * spp;
  const std::vector<uint16_t> image = picture(uint64_t(c.height), row_samples, c.bits);
  // The block size stays zero only until the branches below set it; split_blocks steps by it and
  // would not advance with zero.
  BlockGrid grid{uint64_t(c.height), row_samples, 0, 0, !c.tiles};
  if (c.tiles) {
    grid.block_rows = uint64_t(c.block_height);
    grid.block_samples = uint64_t(c.block_width) * spp;
  } else {
    // With rows_per_strip 0 the picture is stored as one strip of full height, but the record
    // still receives the 0, so the loader has to work out the row count itself.
    const int32_t rows = c.block_height != 0 ? c.block_height : c.height;
    grid.block_rows = uint64_t(rows);
    grid.block_samples = row_samples;
  }
  std::vector<std::vector<uint8_t>> blocks;
  // A 13 x 7 picture in 6 x 4 tiles gives three tiles across and two down. The right-hand tiles
  // hold one image column and five of padding, and the lower ones three image rows and one of
  // padding.
  for (const auto& block : split_blocks(image, grid, uint16_t(kPad & ((1u << c.bits) - 1)))) {
    blocks.push_back(encode(block, c.bits, c.big_endian));
  }
  const loader_tests::BlockFile file = loader_tests::place_blocks(blocks);

  // Bands of rows decode side by side: one processor and eight give the same samples.
  for (const int64_t cpus : {1, 8}) {
    SCOPED_TRACE(cpus);
    const dispatch::ScopedCpuCount processors(cpus);
    // Each pass gets a new record with its own copy of the bytes and an untouched output, so
    // samples left by the first pass cannot satisfy the second.
    DngRecord record(file.bytes);
    record->order = c.big_endian ? kByteOrderMotorola : kByteOrderIntel;
    record.set_frame(c.width, c.height, uint16_t(spp), uint16_t(c.bits));
    if (c.tiles) {
      record.set_tiles(file.offsets, c.block_width, c.block_height);
    } else {
      record.set_strips(file.offsets, c.block_height);
    }
    // Nonzero levels show that the loader neither subtracts black nor clips at the maximum: the
    // output must equal the stored picture, and 16-bit pictures go well above 4000.
    record->levels.black = 3;
    record->levels.maximum = 4000;
    const std::vector<uint16_t>& out = c.kind == Kind::kCfa ? record.use_cfa() : record.use_rgb();
    c.loader(record.get());

    ASSERT_EQ(record->error_code, 0);
    if (c.kind == Kind::kMono) {
      std::vector<uint16_t> expected;
      // One stored sample has to appear as three equal colours, so the expected output is three
      // times as long as the picture.
      for (uint16_t v : image) expected.insert(expected.end(), {v, v, v});
      EXPECT_EQ(out, expected);
    } else {
      EXPECT_EQ(out, image);
    }
    // Without opcode lists the identified levels stand, and are kept for the next load.
    EXPECT_EQ(record->levels.black, 3);
    EXPECT_EQ(record->levels.maximum, 4000);
    EXPECT_TRUE(record->levels.original_levels_kept);
    EXPECT_EQ(record->levels.original_black, 3);
    EXPECT_EQ(record->levels.original_maximum, 4000);
  }
}

// The loader, kind and depth in a case must fit each other, because the test derives the stored
// form from kind and bits without consulting the loader. Odd sizes such as 13 x 7 make packed rows
// end inside a byte and tiles overhang the image. The name becomes part of the test name, so it
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DngUncompressedLayouts,
    testing::Values(
        LayoutCase{"cfa16_one_strip", load_dng_cfa_raw, Kind::kCfa, 16, false, 13, 7, false, 0, 0},
        LayoutCase{"cfa16_be_strips", load_dng_cfa_raw, Kind::kCfa, 16, true, 13, 7, false, 0, 3},
        // rows_per_strip 0: the rows are shared out among the strips.
        LayoutCase{"cfa16_strips_rows_derived", load_dng_cfa_raw, Kind::kCfa, 16, false, 8, 6,
                   false, 0, 0},
        LayoutCase{"cfa16_tiles_overhang", load_dng_cfa_raw, Kind::kCfa, 16, false, 13, 7, true, 6,
                   4},
        LayoutCase{"cfa16_be_tiles_overhang", load_dng_cfa_raw, Kind::kCfa, 16, true, 13, 7, true,
                   8, 8},
        LayoutCase{"cfa14_packed_strip", load_dng_cfa_raw, Kind::kCfa, 14, false, 13, 7, false, 0,
                   0},
        LayoutCase{"cfa14_packed_strips", load_dng_cfa_raw, Kind::kCfa, 14, false, 13, 7, false, 0,
                   2},
        LayoutCase{"cfa12_packed_be_strip", load_dng_cfa_raw, Kind::kCfa, 12, true, 10, 5, false, 0,
                   0},
        // Rows of 65 bits: only every eighth row starts on a byte, so bands of one tall strip
        // begin there.
        LayoutCase{"cfa5_packed_tall_strip", load_dng_cfa_raw, Kind::kCfa, 5, false, 13, 20, false,
                   0, 0},
        // Rows of 130 bits in strips of 6: every fourth row of a strip starts on a byte.
        LayoutCase{"cfa10_packed_strips_of_six", load_dng_cfa_raw, Kind::kCfa, 10, true, 13, 21,
                   false, 0, 6},
        // Several bit-packed blocks: each block is a bit stream of its own.
        LayoutCase{"cfa10_packed_tiles", load_dng_cfa_raw, Kind::kCfa, 10, false, 13, 7, true, 6,
                   4},
        LayoutCase{"cfa8_strips", load_dng_cfa8_raw, Kind::kCfa, 8, false, 13, 7, false, 0, 2},
        LayoutCase{"cfa8_tiles_overhang", load_dng_cfa8_raw, Kind::kCfa, 8, false, 13, 7, true, 4,
                   4},
        LayoutCase{"rgb16_tiles_overhang", load_dng_rgb_raw, Kind::kRgb, 16, false, 11, 5, true, 4,
                   2},
        LayoutCase{"rgb16_be_strips", load_dng_rgb_raw, Kind::kRgb, 16, true, 11, 5, false, 0, 2},
        LayoutCase{"rgb12_packed_strip", load_dng_rgb_raw, Kind::kRgb, 12, false, 11, 5, false, 0,
                   0},
        LayoutCase{"rgb8_tiles_overhang", load_dng_rgb8_raw, Kind::kRgb, 8, false, 11, 5, true, 4,
                   4},
        LayoutCase{"mono16_strip", load_dng_mono_raw, Kind::kMono, 16, true, 9, 4, false, 0, 0},
        LayoutCase{"mono12_packed_strip", load_dng_mono_raw, Kind::kMono, 12, false, 9, 4, false, 0,
                   0},
        // One tile wider and taller than the image is still one block.
        LayoutCase{"mono16_one_large_tile", load_dng_mono_raw, Kind::kMono, 16, false, 9, 4, true,
                   16, 16}),
    [](const testing::TestParamInfo<LayoutCase>& param_info) { return param_info.param.name; });

// A record with one 16-bit CFA strip of 4 x 2 samples, ready to load.
struct SmallCfa {
  SmallCfa() : record(strip_file()) {
    record.set_frame(4, 2, 1, 16);
    record.set_strips({16}, 2);
    record.use_cfa();
  }
  // The strip follows a 16-byte lead and holds eight 2-byte samples, so it ends exactly at the end
  // of the 32-byte file. The offset cases depend on this: moving the strip to 18 makes it overrun
  // by two bytes.
  static std::vector<uint8_t> strip_file() {
    std::vector<uint8_t> bytes(16, 0);
    const std::vector<uint8_t> data =
        encode(std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}, 16, false);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }
  DngRecord record;
};

struct DngFailureCase {
  std::string name;
  // Changes the finished record just before the load. It should break one condition only, so that
  // the expected code can be traced to it.
  std::function<void(DngRecord&)> spoil;
  int32_t code;
};

void PrintTo(const DngFailureCase& c, std::ostream* os) { *os << c.name; }

class DngUncompressedFailures : public testing::TestWithParam<DngFailureCase> {};

// Every refusal comes before the first sample is written.
TEST_P(DngUncompressedFailures, RefusedWithoutWriting) {
  SmallCfa small;
  GetParam().spoil(small.record);
  load_dng_cfa_raw(small.record.get());
  EXPECT_EQ(small.record->error_code, GetParam().code);
  // Reads the vector the record owns and not cfa_pix, so the check also works for the case that
  // clears that pointer.
  for (uint16_t v : small.record.cfa()) EXPECT_EQ(v, kUntouchedSample);
}

// The limits are missed narrowly where possible: the output needs 16 bytes for its eight samples,
// and output_too_small offers 14, one sample short.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DngUncompressedFailures,
    testing::Values(
        DngFailureCase{"no_output", [](DngRecord& r) { r->cfa_pix = nullptr; },
                       status_code(kDngMissingInput)},
        DngFailureCase{"no_tables", [](DngRecord& r) { r->strip_count = 0; },
                       status_code(kDngMissingInput)},
        DngFailureCase{"output_too_small", [](DngRecord& r) { r->cfa_pix_size = 14; },
                       status_code(kLoaderOutputTooSmall)},
        DngFailureCase{"strip_past_end_of_file", [](DngRecord& r) { r->strip_offsets[0] = 18; },
                       status_code(kDngUnusableBlocks)},
        DngFailureCase{"negative_offset", [](DngRecord& r) { r->strip_offsets[0] = -4; },
                       status_code(kDngUnusableBlocks)},
        // Two strips of one row each are needed, the table holds one.
        DngFailureCase{"too_few_strips", [](DngRecord& r) { r->rows_per_strip = 1; },
                       status_code(kDngUnusableBlocks)},
        // rows_per_strip 0 and more strips than rows: no strip would hold a row.
        DngFailureCase{"strips_without_rows",
                       [](DngRecord& r) {
                         // Two rows shared among three strips come to 2 / 3 = 0 rows each in whole
                         // numbers.
                         r->rows_per_strip = 0;
                         r->strip_count = 3;
                       },
                       status_code(kDngUnusableBlocks)},
        DngFailureCase{"zero_width", [](DngRecord& r) { r->geometry.raw_width = 0; },
                       status_code(kDngUnusableBlocks)},
        // Two samples a pixel cannot be stored in a CFA plane.
        DngFailureCase{"two_samples_a_pixel", [](DngRecord& r) { r->samples_per_pixel = 2; },
                       status_code(kDngUnusableBlocks)},
        DngFailureCase{"no_depth", [](DngRecord& r) { r->bits_per_sample = 0; },
                       status_code(kDngUnusableBlocks)}),
    [](const testing::TestParamInfo<DngFailureCase>& param_info) { return param_info.param.name; });

TEST(DngUncompressedLoaders, ThreePlaneDataIsNotReadAsAnotherShape) {
  DngRecord rgb(SmallCfa::strip_file());
  // Two pixels of two 16-bit planes over two rows take 16 bytes, exactly what the strip holds, so
  // the data is complete for the shape the record declares.
  rgb.set_frame(2, 2, 2, 16);  // two planes
  rgb.set_strips({16}, 2);
  rgb.use_rgb();
  load_dng_rgb_raw(rgb.get());
  EXPECT_EQ(rgb->error_code, kDngUnusableBlocks);
  for (uint16_t v : rgb.rgb()) EXPECT_EQ(v, kUntouchedSample);
}

TEST(DngUncompressedLoaders, MonochromeInSeveralStripsIsRefused) {
  SmallCfa small;
  DngRecord& r = small.record;
  // The same 16 bytes described as two strips of one 8-byte row each. Both lie within the file, so
  // the number of strips is the reason for the refusal.
  r.set_strips({16, 24}, 1);
  // The monochrome loader writes RGB, and SmallCfa has attached only a CFA buffer; without this
  // the load would lack its output.
  r.use_rgb();
  load_dng_mono_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
  for (uint16_t v : r.rgb()) EXPECT_EQ(v, kUntouchedSample);
}

// Samples above 16 bits saturate instead of keeping their low bits.
TEST(DngUncompressedLoaders, WideSamplesSaturate) {
  const std::vector<uint32_t> samples{0, 65535, 65536, 0x12345678, 70000, 1234};
  // One depth is stored as whole dwords and the other as a packed bit stream, so both ways of
  // reading wide samples are covered.
  for (const uint32_t bits : {32u, 17u}) {
    for (const bool big_endian : {false, true}) {
      std::vector<uint32_t> stored = samples;
      // Cuts the values to what the depth can store, and the expected output is built from the
      // result. At 17 bits 70000 survives and saturates to 65535, but 0x12345678 becomes 0x5678
      // and must come back as 22136; at 32 bits it saturates.
      for (uint32_t& s : stored) s &= bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
      std::vector<uint8_t> bytes(16, 0);
      const std::vector<uint8_t> data = encode(stored, bits, big_endian);
      bytes.insert(bytes.end(), data.begin(), data.end());
      DngRecord r(bytes);
      r->order = big_endian ? kByteOrderMotorola : kByteOrderIntel;
      r.set_frame(3, 2, 1, uint16_t(bits));
      r.set_strips({16}, 2);
      r.use_cfa();
      load_dng_cfa_raw(r.get());
      ASSERT_EQ(r->error_code, 0) << bits;
      std::vector<uint16_t> expected;
      for (uint32_t s : stored) expected.push_back(uint16_t(std::min<uint32_t>(s, 65535)));
      EXPECT_EQ(r.cfa(), expected) << bits << (big_endian ? " MM" : " II");
    }
  }
}

TEST(DngUncompressedLoaders, CancelStopsBeforeTheNextBandAndStillMapsTheLevels) {
  SmallCfa small;
  DngRecord& r = small.record;
  r->levels.black = 10;
  r->levels.maximum = 900;
  // The request is made before the load starts, so no band may be decoded, yet the levels must
  // still be recorded as after a full load.
  request_cancel_loading(r.get());
  load_dng_cfa_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  for (uint16_t v : r.cfa()) EXPECT_EQ(v, kUntouchedSample);
  EXPECT_TRUE(r->levels.original_levels_kept);
  EXPECT_EQ(r->levels.original_maximum, 900);
}

}  // namespace
