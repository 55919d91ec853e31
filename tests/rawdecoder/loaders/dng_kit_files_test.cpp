// Kit-made uncompressed DNG files through identification and the load entry: the loader
// identification chooses must give back every stored sample.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace {

using loader_tests::BlockGrid;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

struct KitCase {
  std::string name;
  LoadRawFn loader;  // what identification must choose
  bool linear_raw;   // LinearRaw, else a 2 x 2 CFA
  uint16_t samples_per_pixel;
  uint16_t bits;
  bool big_endian;
  bool tiles;
  int32_t block_width, block_height;  // tiles; strips: rows per strip in block_height
  bool lossless_jpeg = false;         // each block one lossless-JPEG stream
};

void PrintTo(const KitCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kKitWidth = 22, kKitHeight = 13;  // no tile or strip size divides these

std::vector<uint16_t> kit_picture(uint64_t count, uint32_t bits) {
  std::vector<uint16_t> image(count);
  const uint32_t top = (1u << bits) - 1;
  for (uint64_t i = 0; i < count; ++i) image[i] = uint16_t((i * 40503u + 7) % (top + 1));
  return image;
}

std::vector<uint8_t> stored(const std::vector<uint16_t>& samples, uint32_t bits, bool big_endian) {
  test_support::BitWriter writer;
  for (uint16_t s : samples) {
    if (bits == 16 && !big_endian) {
      writer.put(s & 0xFF, 8);
      writer.put(s >> 8, 8);
    } else {
      writer.put(s, int(bits));
    }
  }
  return writer.take();
}

std::vector<uint8_t> kit_dng(const KitCase& c, const std::vector<uint16_t>& image) {
  TiffBuilder tiff(c.big_endian ? test_support::ByteOrder::big : test_support::ByteOrder::little);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(254, TiffType::u32, {0});
  ifd.set(256, TiffType::u32, {kKitWidth});
  ifd.set(257, TiffType::u32, {kKitHeight});
  ifd.set(258, TiffType::u16, std::vector<int64_t>(c.samples_per_pixel, c.bits));
  ifd.set(259, TiffType::u16, {c.lossless_jpeg ? 7 : 1});
  ifd.set(262, TiffType::u16, {c.linear_raw ? 34892 : 32803});
  ifd.set_ascii(271, "Ostravel");
  ifd.set_ascii(272, "Kit DNG");
  ifd.set(277, TiffType::u16, {c.samples_per_pixel});
  ifd.set(284, TiffType::u16, {1});
  if (!c.linear_raw) {
    ifd.set(33421, TiffType::u16, {2, 2});
    ifd.set(33422, TiffType::u8, {0, 1, 1, 2});
  }
  ifd.set(50706, TiffType::u8, {1, 4, 0, 0});
  ifd.set_ascii(50708, "Ostravel Kit DNG");
  ifd.set(50714, TiffType::u32, {0});
  ifd.set(50717, TiffType::u32, {(1 << c.bits) - 1});
  ifd.set_srationals(50721, {{3240, 1000},
                             {-1537, 1000},
                             {-499, 1000},
                             {-969, 1000},
                             {1876, 1000},
                             {42, 1000},
                             {56, 1000},
                             {-204, 1000},
                             {1057, 1000}});
  ifd.set(50778, TiffType::u16, {21});
  ifd.set_rationals(50728, {{1, 1}, {1, 1}, {1, 1}});

  const uint64_t row_samples = uint64_t(kKitWidth) * c.samples_per_pixel;
  BlockGrid grid{uint64_t(kKitHeight), row_samples, uint64_t(c.block_height),
                 c.tiles ? uint64_t(c.block_width) * c.samples_per_pixel : row_samples, !c.tiles};
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& block : split_blocks(image, grid, 0x00A5)) {
    if (c.lossless_jpeg) {
      test_support::LosslessJpegOptions o;
      o.precision = c.bits;
      o.mcus_per_line = int(grid.block_samples);
      o.lines = int(block.size() / grid.block_samples);
      blocks.push_back(test_support::encode_lossless_jpeg(o, block));
    } else {
      blocks.push_back(stored(block, c.bits, c.big_endian));
    }
  }
  if (c.tiles) {
    ifd.set(322, TiffType::u32, {c.block_width});
    ifd.set(323, TiffType::u32, {c.block_height});
    ifd.set_tiles(std::move(blocks));
  } else {
    ifd.set(278, TiffType::u32, {c.block_height});
    ifd.set_strips(std::move(blocks));
  }
  return tiff.bytes();
}

class DngKitFiles : public testing::TestWithParam<KitCase> {};

TEST_P(DngKitFiles, IdentifiedAndLoadedBitExactly) {
  const KitCase& c = GetParam();
  const std::vector<uint16_t> image =
      kit_picture(uint64_t(kKitWidth) * kKitHeight * c.samples_per_pixel, c.bits);
  const test_support::TempFile file(kit_dng(c, image), ".dng");
  const std::string path = file.path().string();

  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
  EXPECT_EQ(info.load_raw, c.loader);
  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  EXPECT_EQ(load_raw_image(path.c_str(), &info), 0);

  // The loaders write the stored frame at its own row pitch.
  const uint16_t* out = c.linear_raw ? info.img_pix : info.cfa_pix;
  ASSERT_NE(out, nullptr);
  const uint64_t per_pixel = c.linear_raw ? 3 : 1;
  std::vector<uint16_t> got(out, out + uint64_t(kKitWidth) * kKitHeight * per_pixel);
  // CFA samples of less than 15 bits leave the load entry shifted toward the top of the range;
  // the shift shows in the levels.
  int shift = 0;
  while (info.levels.maximum > 0 &&
         (info.levels.maximum << (shift + 1)) <= info.levels.final_maximum)
    ++shift;
  ASSERT_EQ(info.levels.final_maximum, info.levels.maximum << shift);
  std::vector<uint16_t> expected;
  for (uint16_t v : image) {
    expected.insert(expected.end(), c.samples_per_pixel == per_pixel ? 1 : 3, uint16_t(v << shift));
  }
  EXPECT_EQ(got, expected);
  release_load_buffers(&info);
  release_image_info(&info);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DngKitFiles,
    testing::Values(
        KitCase{"cfa16_strips", load_dng_cfa_raw, false, 1, 16, false, false, 0, 5},
        KitCase{"cfa16_be_tiles_overhang", load_dng_cfa_raw, false, 1, 16, true, true, 16, 16},
        KitCase{"cfa12_packed_strip", load_dng_cfa_raw, false, 1, 12, false, false, 0, kKitHeight},
        KitCase{"cfa10_packed_tiles_overhang", load_dng_cfa_raw, false, 1, 10, true, true, 16, 8},
        KitCase{"cfa8_tiles_overhang", load_dng_cfa8_raw, false, 1, 8, false, true, 16, 8},
        KitCase{"rgb16_tiles_overhang", load_dng_rgb_raw, true, 3, 16, false, true, 16, 8},
        KitCase{"rgb8_strips", load_dng_rgb8_raw, true, 3, 8, true, false, 0, 4},
        KitCase{"mono14_strip", load_dng_mono_raw, true, 1, 14, false, false, 0, kKitHeight}),
    [](const testing::TestParamInfo<KitCase>& param_info) { return param_info.param.name; });

// Identification gives lossless-JPEG DNGs to the toolkit loader; the tile loader reads the same
// files from the identified record.
TEST(DngKitLosslessJpegFiles, BlocksThroughTheTileLoader) {
  for (const KitCase& c :
       {KitCase{"ljpeg_tiles_overhang", nullptr, false, 1, 12, false, true, 16, 8, true},
        KitCase{"ljpeg_be_strips", nullptr, false, 1, 14, true, false, 0, 5, true}}) {
    const std::vector<uint16_t> image = kit_picture(uint64_t(kKitWidth) * kKitHeight, c.bits);
    const test_support::TempFile file(kit_dng(c, image), ".dng");
    loader_tests::IdentifiedDng dng(file.path());
    ASSERT_TRUE(dng.load(load_lossless_jpeg_tiled_raw)) << c.name;
    EXPECT_EQ(dng->error_code, 0) << c.name;
    EXPECT_EQ(dng.cfa(), image) << c.name;
  }
}

}  // namespace
