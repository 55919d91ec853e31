#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/dng/dng_test_files.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

// Kit-made DNG files of one IFD: a 2 x 2 CFA (or 1 x 3 colour stripes) or LinearRaw image of 1 or
// 3 samples a pixel, stored uncompressed (packed to its bit depth, 16-bit words in the file's
// order), as one lossless-JPEG stream a block (a component a sample) or as one baseline JPEG a
// block (8-bit samples, compression 34892), in strips or tiles.
namespace dng_kit_fixtures {

using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

struct DngKitLayout {
  bool linear_raw;   // LinearRaw, else a 2 x 2 CFA
  uint16_t samples_per_pixel;
  uint16_t bits;
  bool big_endian;
  bool tiles;
  int32_t block_width, block_height;  // tiles; strips: rows per strip in block_height
  bool lossless_jpeg = false;         // each block one lossless-JPEG stream
  int32_t width = 22, height = 13;    // no tile or strip size divides these
  std::string make = "Ostravel";
  std::string model = "Kit DNG";
  // A 1 x 3 colour stripe, columns 3k, 3k + 1 and 3k + 2 blue, green and red, for the CFA.
  bool stripe = false;
  bool lossy_jpeg = false;  // each block one baseline JPEG
};

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionLosslessJpeg = 7;
constexpr uint16_t kCompressionLossyJpeg = 34892;

inline std::vector<uint16_t> kit_picture(uint64_t count, uint32_t bits) {
  std::vector<uint16_t> image(count);
  const uint32_t top = (1u << bits) - 1;
  for (uint64_t i = 0; i < count; ++i) image[i] = uint16_t((i * 40503u + 7) % (top + 1));
  return image;
}

// The picture of a layout: every sample of every pixel.
inline std::vector<uint16_t> kit_picture(const DngKitLayout& k) {
  return kit_picture(uint64_t(k.width) * uint64_t(k.height) * k.samples_per_pixel, k.bits);
}

inline std::vector<uint8_t> stored(const std::vector<uint16_t>& samples, uint32_t bits,
                                   bool big_endian) {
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

inline std::vector<uint8_t> kit_dng(const DngKitLayout& c, const std::vector<uint16_t>& image) {
  TiffBuilder tiff(c.big_endian ? test_support::ByteOrder::big : test_support::ByteOrder::little);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(254, TiffType::u32, {0});
  ifd.set(256, TiffType::u32, {c.width});
  ifd.set(257, TiffType::u32, {c.height});
  ifd.set(258, TiffType::u16, std::vector<int64_t>(c.samples_per_pixel, c.bits));
  ifd.set(259, TiffType::u16,
          {c.lossy_jpeg      ? kCompressionLossyJpeg
           : c.lossless_jpeg ? kCompressionLosslessJpeg
                             : kCompressionNone});
  ifd.set(262, TiffType::u16, {c.linear_raw ? 34892 : 32803});
  ifd.set_ascii(271, c.make);
  ifd.set_ascii(272, c.model);
  ifd.set(277, TiffType::u16, {c.samples_per_pixel});
  ifd.set(284, TiffType::u16, {1});
  if (c.stripe) {
    ifd.set(33421, TiffType::u16, {1, 3});
    ifd.set(33422, TiffType::u8, {2, 1, 0});
  } else if (!c.linear_raw) {
    ifd.set(33421, TiffType::u16, {2, 2});
    ifd.set(33422, TiffType::u8, {0, 1, 1, 2});
  }
  ifd.set(50706, TiffType::u8, {1, 4, 0, 0});
  ifd.set_ascii(50708, c.make + " " + c.model);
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

  const uint64_t row_samples = uint64_t(c.width) * c.samples_per_pixel;
  loader_tests::BlockGrid grid{uint64_t(c.height), row_samples, uint64_t(c.block_height),
                               c.tiles ? uint64_t(c.block_width) * c.samples_per_pixel : row_samples,
                               !c.tiles};
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& block : loader_tests::split_blocks(image, grid, 0x00A5)) {
    if (c.lossless_jpeg) {
      test_support::LosslessJpegOptions o;
      o.precision = c.bits;
      // A pixel's samples are one MCU of as many components, as DNG writers code them.
      o.components.resize(c.samples_per_pixel);
      for (size_t i = 0; i < o.components.size(); ++i) o.components[i].id = uint8_t(i + 1);
      o.mcus_per_line = int(grid.block_samples / c.samples_per_pixel);
      o.lines = int(block.size() / grid.block_samples);
      blocks.push_back(test_support::encode_lossless_jpeg(o, block));
    } else if (c.lossy_jpeg) {
      dng_test::Image piece{.rows = uint32_t(block.size() / grid.block_samples),
                            .cols = uint32_t(grid.block_samples / c.samples_per_pixel),
                            .planes = c.samples_per_pixel,
                            .samples = {block.begin(), block.end()}};
      blocks.push_back(dng_test::encode_jpeg(piece));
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

}  // namespace dng_kit_fixtures
