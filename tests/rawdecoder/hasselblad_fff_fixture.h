#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/raw_preview_ifd.h"
#include "tests/support/tiff_builder.h"

// Kit-made 3FR files: TIFF with the DNG colour tags but no DNG version, one strip of 16-bit
// RGGB samples (or the maker's lossless-JPEG stream of them, or DNG-style lossless-JPEG tiles),
// a crop inside the stored image and an as-shot neutral.
namespace hasselblad_fixtures {

using test_support::ByteOrder;
using test_support::SRational;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using test_support::URational;

inline int category(int32_t d) {
  int bits = 0;
  for (uint32_t m = static_cast<uint32_t>(d < 0 ? -d : d); m; m >>= 1) ++bits;
  return bits;
}

// The Hasselblad layout: per pair of samples two length codes, then both difference fields,
// MSB first in 32-bit words stored little-endian. Each row starts both predictors at 0x8000;
// a difference of 32768 is written as sixteen one bits.
inline std::vector<uint8_t> hasselblad_file(const std::vector<uint16_t>& image, int width,
                                            int height) {
  struct Pair {
    int32_t d[2];
  };
  std::vector<Pair> pairs;
  std::array<uint64_t, 17> frequencies{};
  for (int row = 0; row < height; ++row) {
    uint16_t predictor[2] = {0x8000, 0x8000};
    for (int x = 0; x < width; x += 2) {
      Pair p{};
      for (int k = 0; k < 2; ++k) {
        const uint16_t sample = x + k < width ? image[uint64_t(row) * width + x + k] : 0;
        int32_t d = static_cast<uint16_t>(sample - predictor[k]);
        if (d > 0x8000) d -= 0x10000;
        p.d[k] = d;
        predictor[k] = sample;
        ++frequencies[d == 0x8000 ? 16 : category(d)];
      }
      pairs.push_back(p);
    }
  }
  ++frequencies[0];  // the one-sample frame that carries the header codes a zero difference
  test_support::LosslessJpegOptions o;
  o.precision = 16;
  o.mcus_per_line = 1;
  o.lines = 1;
  o.camera_frame_filler = true;
  o.tables[0] = test_support::HuffmanTable::optimal(frequencies);
  auto stream = test_support::encode_lossless_jpeg(o, std::vector<int32_t>{0x8000});
  const auto codes = test_support::huffman_codes(o.tables[0]);

  test_support::BitWriter bits(test_support::BitOrder::msb_first);
  for (const Pair& p : pairs) {
    int lengths[2];
    uint32_t fields[2];
    for (int k = 0; k < 2; ++k) {
      const int32_t d = p.d[k];
      lengths[k] = d == 0x8000 ? 16 : category(d);
      fields[k] =
          d == 0x8000 ? 0xFFFF : static_cast<uint32_t>(d < 0 ? d + (1 << lengths[k]) - 1 : d);
      bits.put(codes[lengths[k]].bits, codes[lengths[k]].length);
    }
    for (int k = 0; k < 2; ++k) bits.put(fields[k], lengths[k]);
  }
  std::vector<uint8_t> words = bits.take();
  words.resize((words.size() + 3) / 4 * 4, 0);
  for (size_t i = 0; i < words.size(); i += 4)
    std::reverse(words.begin() + i, words.begin() + i + 4);
  stream.scan = words;
  auto bytes = stream.bytes();
  bytes.erase(bytes.end() - 2, bytes.end());  // the data run to the end of the file
  return bytes;
}

enum class FffCoding { kUnpacked, kHasselbladJpeg, kLosslessJpegTiles };

constexpr uint16_t kCompressionLosslessJpeg = 7;
constexpr int kTileJpegPrecision = 14;  // the kit's samples are 14-bit

struct FffSpec {
  ByteOrder order = ByteOrder::little;
  int32_t width = 64;
  int32_t height = 48;
  std::string unique_model = "Hasselblad H3D";
  int64_t white = 16383;
  int64_t crop_origin = 2;  // both axes
  int64_t crop_width = 58;
  int64_t crop_height = 42;
  FffCoding coding = FffCoding::kUnpacked;
  int32_t tile_width = 0, tile_height = 0;  // kLosslessJpegTiles
};

// DNG-style tiles of the frame, each a lossless-JPEG stream of two components (a pair of
// samples an MCU); edge tiles are filled out with zeros.
inline std::vector<std::vector<uint8_t>> lossless_jpeg_tiles(const FffSpec& spec,
                                                             const std::vector<uint16_t>& samples) {
  std::vector<std::vector<uint8_t>> tiles;
  for (int32_t top = 0; top < spec.height; top += spec.tile_height) {
    for (int32_t left = 0; left < spec.width; left += spec.tile_width) {
      std::vector<uint16_t> tile(size_t(spec.tile_width) * size_t(spec.tile_height), 0);
      for (int32_t r = 0; r < spec.tile_height && top + r < spec.height; ++r) {
        for (int32_t c = 0; c < spec.tile_width && left + c < spec.width; ++c) {
          tile[size_t(r) * size_t(spec.tile_width) + size_t(c)] =
              samples[size_t(top + r) * size_t(spec.width) + size_t(left + c)];
        }
      }
      test_support::LosslessJpegOptions o;
      o.precision = kTileJpegPrecision;
      o.components = {{.id = 1}, {.id = 2}};
      o.mcus_per_line = spec.tile_width / 2;
      o.lines = spec.tile_height;
      tiles.push_back(test_support::encode_lossless_jpeg(o, tile));
    }
  }
  return tiles;
}

inline std::vector<uint16_t> fff_samples(const FffSpec& spec) {
  return test_support::scattered_samples(size_t(spec.width) * size_t(spec.height), 9);
}

inline std::vector<uint8_t> write_3fr(const FffSpec& spec, const std::vector<uint16_t>& samples) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Hasselblad");
  ifd.set_ascii(TiffTag::kModel, "Hasselblad H3D");
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  test_support::set_cfa16_image(ifd, spec.width, spec.height);
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  ifd.set(TiffTag::kCfaPattern, TiffType::u8, {0, 1, 1, 2});
  ifd.set_ascii(TiffTag::kUniqueCameraModel, spec.unique_model);
  ifd.set(TiffTag::kWhiteLevel, TiffType::u32, {spec.white});
  ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {spec.crop_origin, spec.crop_origin});
  ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {spec.crop_width, spec.crop_height});
  ifd.set_srationals(TiffTag::kColorMatrix1, {{9000, 10000}, {-2000, 10000}, {-500, 10000},
                                              {-4000, 10000}, {12000, 10000}, {2000, 10000},
                                              {-500, 10000}, {1500, 10000}, {6000, 10000}});
  ifd.set_rationals(TiffTag::kAsShotNeutral, {{1, 2}, {1, 1}, {4, 5}});
  switch (spec.coding) {
    case FffCoding::kUnpacked:
      ifd.set_strips({test_support::sample_bytes(spec.order, samples)});
      break;
    case FffCoding::kHasselbladJpeg:
      ifd.set(TiffTag::kCompression, TiffType::u16, {kCompressionLosslessJpeg});
      ifd.set_strips({hasselblad_file(samples, spec.width, spec.height)});
      break;
    case FffCoding::kLosslessJpegTiles:
      ifd.set(TiffTag::kCompression, TiffType::u16, {kCompressionLosslessJpeg});
      ifd.remove(TiffTag::kRowsPerStrip);
      ifd.set(TiffTag::kTileWidth, TiffType::u32, {spec.tile_width});
      ifd.set(TiffTag::kTileLength, TiffType::u32, {spec.tile_height});
      ifd.set_tiles(lossless_jpeg_tiles(spec, samples));
      break;
  }
  return tiff.bytes();
}

// An Imacon FFF of a CFA back: a small preview IFD that names the back, the Imacon data entry
// (its count the data's length, its value their offset) and the image-information block with
// the frame's size, ISO code and as-shot balance; the 16-bit samples follow in the file's order.
struct ImaconSpec {
  ByteOrder order = ByteOrder::little;
  int32_t width = 1024;
  int32_t height = 768;
  std::string model = "Ixpress 384C";
};

constexpr uint64_t kImaconDataOffset = 65536;
constexpr size_t kImaconBlockBytes = 300;

inline std::vector<uint8_t> imacon_information(const ImaconSpec& spec) {
  std::vector<uint8_t> block(kImaconBlockBytes, 0);
  const auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = spec.order == ByteOrder::little ? 8 * i : 8 * (bytes - 1 - i);
      block[at + size_t(i)] = uint8_t(value >> shift);
    }
  };
  put(288, 0x6400, 2);  // ISO 100
  const uint32_t sizes[6] = {uint32_t(spec.width), uint32_t(spec.height), 0, 0, 0, 0};
  for (size_t i = 0; i < 6; ++i) put(78 + 4 * i, sizes[i], 4);
  const float balance[3] = {2.0f, 1.0f, 1.5f};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &balance[i], sizeof bits);
    put(154 + 4 * i, bits, 4);
  }
  return block;
}

inline std::vector<uint8_t> write_imacon_fff(const ImaconSpec& spec,
                                             const std::vector<uint16_t>& samples) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = test_support::add_raw_preview_ifd(tiff, "Imacon", spec.model);
  const std::vector<uint8_t> data = test_support::sample_bytes(spec.order, samples);
  tiff.add_payload(data, kImaconDataOffset);
  ifd.add_raw(0xB4C3, uint16_t(TiffType::undefined), uint32_t(data.size()),
              uint32_t(kImaconDataOffset));
  ifd.set_bytes(0xB4C7, TiffType::undefined, imacon_information(spec));
  return tiff.bytes();
}

}  // namespace hasselblad_fixtures
