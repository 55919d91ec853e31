#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "rawdecoder/loaders/sony_keystream.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/raw_preview_ifd.h"
#include "tests/support/tiff_builder.h"

// Kit-made Sony ARW files: IFD0 (a small preview) with the names and the pointer to the private
// IFD, which names the scrambled private block (white balances, levels and lens tables, written
// as a directory whose offsets are file offsets, then scrambled with the key stream); the EXIF
// IFD with ISO, lens name and a Sony maker note (model identifier, lens type and, for pixel-shift
// frames, the enciphered multi-shot block); a sub-IFD with the tone curve and the raw strip,
// ARW2-compressed or 16-bit. The DSLR-A100's files are built otherwise (write_a100_arw).
namespace sony_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class ArwCoding {
  kArw2,          // compression 32767
  kUncompressed,  // 16-bit words (compression 1)
  kLossless,      // tiles of lossless JPEG, each pixel a 2 x 2 quad of the mosaic (compression 7)
  kArw1,          // column-ordered differences of 12-bit samples (compression 32767)
  kFourShot,      // a four-shot composite: red, green, green, blue 16-bit words a pixel
  kPacked12,      // 12-bit sample pairs in three bytes, low bits first (compression 32767)
  kYcbcr,         // small raws: tiles of lossless JPEG, Y Y Cb Cr blocks of two pixels
  kLossy,         // compression 32766, stored as the ARW2 strip (no coding of its own)
};

// ARW1 data code this many rows more than the IFD gives.
inline constexpr int32_t kArw1ExtraRows = 8;

// Tiles of the lossless coding.
inline constexpr int32_t kLosslessTileWidth = 16;
inline constexpr int32_t kLosslessTileHeight = 8;

// One entry of a hand-made directory: values of a SHORT, SSHORT or LONG type.
struct BlockEntry {
  uint16_t tag;
  TiffType type;
  std::vector<int64_t> values;
};

struct MultiShot {
  uint32_t image_number;
  uint8_t image_count;
};

struct ArwSpec {
  ByteOrder order = ByteOrder::little;
  std::string model = "ILCE-7RM3";
  ArwCoding coding = ArwCoding::kArw2;
  int32_t width = 64;  // ARW2: bytes of a stored row, one a column
  int32_t height = 6;
  uint32_t key = 0x5A3C9E01;
  std::array<uint16_t, 4> curve_knots = {1000, 1500, 2000, 3000};  // knots 1 to 4
  std::array<int16_t, 4> wb_rggb = {2100, 1024, 1024, 1600};       // as-shot levels
  std::array<int16_t, 3> daylight = {2000, 1000, 1500};
  uint16_t black = 512;
  uint16_t white = 16300;
  bool lens_tables = true;
  uint16_t model_id = 0;
  uint32_t lens_type = 32790;
  std::string lens_name = "FE 24-70mm F2.8 GM";
  uint32_t iso = 100;
  std::optional<MultiShot> multi_shot;
  std::vector<uint16_t> samples;  // the 16-bit coding's samples when given
  uint32_t private_block_at = 4096;
  uint16_t bits = 0;  // the raw IFD's bits per sample; 0: the coding's own
};

inline void put_unit(std::vector<uint8_t>& out, uint64_t value, size_t bytes, ByteOrder order) {
  for (size_t i = 0; i < bytes; ++i) {
    const size_t shift = 8 * (order == ByteOrder::little ? i : bytes - 1 - i);
    out.push_back(uint8_t(value >> shift));
  }
}

// One IFD (entry count, entries, a zero next-IFD offset, then the values that do not fit in
// the value field) to be placed at file position `at`: value offsets are file offsets.
inline std::vector<uint8_t> memory_ifd(const std::vector<BlockEntry>& entries, uint32_t at,
                                       ByteOrder order) {
  std::vector<uint8_t> head, data;
  put_unit(head, entries.size(), 2, order);
  const uint64_t data_start = 2 + 12 * entries.size() + 4;
  for (const BlockEntry& e : entries) {
    const size_t unit = e.type == TiffType::u32 ? 4 : 2;
    std::vector<uint8_t> values;
    for (int64_t v : e.values) put_unit(values, uint64_t(v), unit, order);
    put_unit(head, e.tag, 2, order);
    put_unit(head, uint16_t(e.type), 2, order);
    put_unit(head, e.values.size(), 4, order);
    if (values.size() <= 4) {
      values.resize(4, 0);
      head.insert(head.end(), values.begin(), values.end());
    } else {
      put_unit(head, at + data_start + data.size(), 4, order);
      data.insert(data.end(), values.begin(), values.end());
    }
  }
  put_unit(head, 0, 4, order);
  head.insert(head.end(), data.begin(), data.end());
  return head;
}

// Lens tables of the private block: a slight vignetting, a barrel distortion and a lateral
// aberration, 16 knots each.
inline std::vector<int64_t> lens_table(int64_t scale, size_t values) {
  std::vector<int64_t> t(values, 0);
  t[0] = int64_t(values == 33 ? 32 : 16);
  for (size_t i = 1; i < values; ++i) t[i] = scale * int64_t(i * i) / 16;
  return t;
}

inline std::vector<BlockEntry> private_entries(const ArwSpec& spec) {
  const auto& wb = spec.wb_rggb;
  std::vector<BlockEntry> e = {
      {0x7310, TiffType::u16, {spec.black, spec.black, spec.black, spec.black}},
      {0x7313, TiffType::s16, {wb[0], wb[1], wb[2], wb[3]}},
      {0x7820, TiffType::s16, {spec.daylight[0], spec.daylight[1], spec.daylight[2]}},
      {0x7890, TiffType::u16, {spec.white}},
  };
  if (spec.lens_tables) {
    e.push_back({0x797D, TiffType::s16, lens_table(-60, 17)});
    e.push_back({0x7980, TiffType::s16, lens_table(40, 33)});
    e.push_back({0x7982, TiffType::s16, lens_table(-25, 17)});
  }
  return e;
}

inline std::vector<uint8_t> scrambled_private_block(const ArwSpec& spec) {
  std::vector<uint8_t> block = memory_ifd(private_entries(spec), spec.private_block_at, spec.order);
  SonyKeystream(spec.key).descramble(block);
  return block;
}

// The multi-shot block as the camera enciphers it: every byte after the first cubed mod 249.
inline std::vector<uint8_t> multi_shot_block(const MultiShot& shot) {
  std::vector<uint8_t> b(32, 0);
  b[0] = 0x28;
  b[9] = 23;
  for (int i = 0; i < 4; ++i) b[size_t(18 + i)] = uint8_t(shot.image_number >> (8 * i));
  b[22] = shot.image_count;
  for (size_t i = 1; i < b.size(); ++i) {
    const uint32_t x = b[i];
    if (x < 249) b[i] = uint8_t(x * x % 249 * x % 249);
  }
  return b;
}

// The 11-bit values of an ARW2 block and how they are coded.
struct Arw2Block {
  uint32_t max, min, imax, imin;
  std::array<uint32_t, 14> deltas;
  std::array<uint32_t, 16> values;  // as decoded
};

// Blocks of every shift (0 to 4), with deltas that overflow 2047 in the widest.
inline Arw2Block arw2_block(uint32_t seed) {
  Arw2Block b{};
  const uint32_t shift = seed % 5;
  const uint32_t narrowest = shift == 0 ? 0 : 128u << (shift - 1);
  // The widest spread of the shift, and a minimum that leaves room for it below 2048.
  const uint32_t widest = shift == 4 ? 1100 : (128u << shift) - 1;
  b.min = (seed * 389 + 11) % (2048 - widest);
  const uint32_t room = std::min(widest, 2047 - b.min) - narrowest + 1;
  b.max = b.min + narrowest + (seed * 7) % room;
  b.imax = seed % 16;
  b.imin = (b.imax + 1 + seed % 15) % 16;
  size_t d = 0;
  for (uint32_t k = 0; k < 16; ++k) {
    if (k == b.imax) {
      b.values[k] = b.max;
    } else if (k == b.imin) {
      b.values[k] = b.min;
    } else {
      b.deltas[d] = (seed * 31 + k * 17) % 128;
      b.values[k] = std::min(2047u, b.min + (b.deltas[d] << shift));
      ++d;
    }
  }
  return b;
}

// The block's 128 bits, least significant first: maximum, minimum, their indices, then the
// fourteen 7-bit deltas.
inline std::vector<uint8_t> arw2_block_bytes(const Arw2Block& b) {
  BitWriter out(BitOrder::lsb_first);
  out.put(b.max, 11);
  out.put(b.min, 11);
  out.put(b.imax, 4);
  out.put(b.imin, 4);
  for (uint32_t delta : b.deltas) out.put(delta, 7);
  return out.take();
}

// ARW1: a difference as its length code (2 to 15 bits) and value bits.
inline void put_arw1_difference(BitWriter& out, int32_t diff) {
  int len = 0;
  while ((std::abs(diff) >> len) != 0) ++len;
  switch (len) {
    case 0:
      out.put(0b011, 3);
      return;
    case 1:
      out.put(0b11, 2);
      break;
    case 2:
      out.put(0b10, 2);
      break;
    case 3:
      out.put(0b010, 3);
      break;
    default:
      out.put(0, 2);
      out.put(0, len - 4);
      out.put(1, 1);
      break;
  }
  out.put(uint32_t(diff < 0 ? diff + (1 << len) - 1 : diff), len);
}

// ARW1 data of `h` (even) rows: columns from the right, each its even rows then its odd rows,
// one running sum.
inline std::vector<uint8_t> arw1_stream(const std::vector<uint16_t>& v, int w, int h) {
  BitWriter out(BitOrder::msb_first);
  int32_t sum = 0;
  for (int col = w - 1; col >= 0; --col) {
    for (int parity = 0; parity < 2; ++parity) {
      for (int row = parity; row < h; row += 2) {
        const int32_t value = v[size_t(row * w + col)];
        put_arw1_difference(out, value - sum);
        sum = value;
      }
    }
  }
  return out.take();
}

// The strip and the samples it decodes to (coded columns through the curve, others 0).
struct Arw2Strip {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> samples;
};

inline Arw2Strip arw2_strip(const ArwSpec& spec) {
  const size_t w = size_t(spec.width), h = size_t(spec.height);
  uint16_t knots[6] = {
      0, spec.curve_knots[0], spec.curve_knots[1], spec.curve_knots[2], spec.curve_knots[3], 4095};
  uint16_t curve[4096];
  build_sony_arw2_curve(knots, curve);
  Arw2Strip strip{std::vector<uint8_t>(w * h, 0), std::vector<uint16_t>(w * h, 0)};
  for (size_t r = 0; r < h; ++r) {
    size_t at = r * w;
    for (size_t col = 0; w >= 31 && col < w - 30; at += 16) {
      const Arw2Block b = arw2_block(uint32_t(r * 1009 + col * 13 + 1));
      const std::vector<uint8_t> bytes = arw2_block_bytes(b);
      std::copy(bytes.begin(), bytes.end(), strip.bytes.begin() + int64_t(at));
      for (size_t k = 0; k < 16; ++k) strip.samples[r * w + col + 2 * k] = curve[2 * b.values[k]];
      col += (col & 1) ? 31 : 1;
    }
  }
  return strip;
}

inline std::vector<uint16_t> uncompressed_samples(const ArwSpec& spec) {
  if (!spec.samples.empty()) return spec.samples;
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 2741 + 97) % 16384);
  return v;
}

// The four shots' samples of every pixel, red, green, green, blue.
inline constexpr size_t kFourShotSamples = 4;
inline std::vector<uint16_t> four_shot_samples(const ArwSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height) * kFourShotSamples);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 2741 + 97) % 16384);
  return v;
}

// The full pixels a composite gives: red, the mean of the greens, blue.
inline std::vector<uint16_t> four_shot_pixels(const ArwSpec& spec) {
  const std::vector<uint16_t> s = four_shot_samples(spec);
  std::vector<uint16_t> rgb;
  for (size_t i = 0; i < s.size(); i += kFourShotSamples) {
    rgb.insert(rgb.end(), {s[i], uint16_t((s[i + 1] + s[i + 2]) >> 1), s[i + 3]});
  }
  return rgb;
}

// 12-bit samples of every coded ARW1 row.
inline std::vector<uint16_t> arw1_samples(const ArwSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height + kArw1ExtraRows));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 2741 + 97) % 4096);
  return v;
}

inline std::vector<uint16_t> packed12_samples(const ArwSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 2741 + 97) % 4096);
  return v;
}

// The scene of a pixel-shift set: a full red, green, blue picture.
inline uint16_t shift_scene(int64_t y, int64_t x, int channel) {
  return uint16_t(1000 + 300 * channel + 7 * y + 11 * x);
}

// Frame `frame` of a pixel-shift set of `spec`'s size (image `image_number` of `count`), 16-bit:
// each frame sees the scene from one pixel further round a square, its photosite (r, c) through
// the RGGB mosaic landing on pixel (r, c) + its shift.
inline ArwSpec pixel_shift_frame(ArwSpec spec, int frame, uint32_t image_number,
                                 uint8_t count = 4) {
  static constexpr int64_t kShifts[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  static constexpr int kRggb[4] = {0, 1, 1, 2};
  spec.coding = ArwCoding::kUncompressed;
  spec.multi_shot = MultiShot{image_number, count};
  spec.samples.clear();
  for (int64_t r = 0; r < spec.height; ++r) {
    for (int64_t c = 0; c < spec.width; ++c) {
      spec.samples.push_back(
          shift_scene(r + kShifts[frame][0], c + kShifts[frame][1], kRggb[(r & 1) * 2 + (c & 1)]));
    }
  }
  return spec;
}

// The image number of a set's frame 0, and the names of its frames' files, numbered on.
inline constexpr uint32_t kFirstShiftImageNumber = 8;
inline std::string pixel_shift_file_name(int frame) {
  return "DSC0123" + std::to_string(2 + frame) + ".ARW";
}

// The samples a decoder gives: ARW2 through its curve, the other codings as written (ARW1: its
// extra rows too).
inline std::vector<uint16_t> arw_samples(const ArwSpec& spec) {
  if (spec.coding == ArwCoding::kArw2) return arw2_strip(spec).samples;
  if (spec.coding == ArwCoding::kPacked12) return packed12_samples(spec);
  return spec.coding == ArwCoding::kArw1 ? arw1_samples(spec) : uncompressed_samples(spec);
}

inline std::vector<uint8_t> raw_strip(const ArwSpec& spec) {
  if (spec.coding == ArwCoding::kArw2 || spec.coding == ArwCoding::kLossy) {
    return arw2_strip(spec).bytes;
  }
  if (spec.coding == ArwCoding::kArw1) {
    return arw1_stream(arw1_samples(spec), spec.width, spec.height + kArw1ExtraRows);
  }
  if (spec.coding == ArwCoding::kPacked12) {
    return fuji_fixtures::packed_12bit(packed12_samples(spec));
  }
  std::vector<uint8_t> bytes;
  const bool four_shot = spec.coding == ArwCoding::kFourShot;
  for (uint16_t s : four_shot ? four_shot_samples(spec) : uncompressed_samples(spec))
    put_unit(bytes, s, 2, spec.order);
  return bytes;
}

// One tile of the lossless coding: JPEG line j, pixel q holds the tile's samples (2j, 2q),
// (2j, 2q + 1), (2j + 1, 2q) and (2j + 1, 2q + 1), as four components of 14 bits.
inline std::vector<uint8_t> lossless_tile(const std::vector<uint16_t>& image, size_t width,
                                          size_t top, size_t left) {
  std::vector<uint16_t> quads;
  for (size_t j = 0; j < size_t(kLosslessTileHeight) / 2; ++j) {
    for (size_t q = 0; q < size_t(kLosslessTileWidth) / 2; ++q) {
      for (size_t dy : {0, 1}) {
        for (size_t dx : {0, 1})
          quads.push_back(image[(top + 2 * j + dy) * width + left + 2 * q + dx]);
      }
    }
  }
  test_support::LosslessJpegOptions o;
  o.precision = 14;
  o.mcus_per_line = kLosslessTileWidth / 2;
  o.lines = kLosslessTileHeight / 2;
  o.components.clear();
  for (uint8_t k = 0; k < 4; ++k) o.components.push_back({uint8_t(k + 1), 1, 1, 0});
  return test_support::encode_lossless_jpeg(o, quads);
}

// The tiles, row after row; the picture's size is a whole number of tiles.
inline std::vector<std::vector<uint8_t>> lossless_tiles(const ArwSpec& spec) {
  const std::vector<uint16_t> image = uncompressed_samples(spec);
  std::vector<std::vector<uint8_t>> tiles;
  for (size_t top = 0; top < size_t(spec.height); top += kLosslessTileHeight) {
    for (size_t left = 0; left < size_t(spec.width); left += kLosslessTileWidth) {
      tiles.push_back(lossless_tile(image, size_t(spec.width), top, left));
    }
  }
  return tiles;
}

// Tiles of the small raws' coding, and the luma their conversion takes as black.
inline constexpr int32_t kYcbcrTileWidth = 128;
inline constexpr int32_t kYcbcrTileHeight = 64;
inline constexpr int32_t kYcbcrLumaBlack = 512;
inline constexpr int32_t kYcbcrWhite = 16383;
inline constexpr size_t kYcbcrBlockValues = 4;  // Y, Y, Cb, Cr
inline constexpr uint16_t kYcbcrSubSamplingTag = 0x0212;

// The coded Y, Y, Cb, Cr of the two-pixel block at `row`, columns 2 `pair` and 2 `pair` + 1:
// luma from below the black to past the white once converted, chroma either way.
inline std::array<int32_t, kYcbcrBlockValues> ycbcr_block(int64_t row, int64_t pair) {
  const int32_t luma = int32_t((row * 97 + pair * 61) % 17000);
  return {luma, int32_t((luma + 37 * pair) % 17000), int32_t((row * 13 + pair * 7) % 301) - 150,
          int32_t((row * 5 + pair * 11) % 301) - 150};
}

// The red, green and blue of a pixel of luma `y` in a block of chroma `cb`, `cr`: the JPEG
// conversion above the luma black, kept to 14 bits (float and double as the camera's own).
inline std::array<uint16_t, 3> ycbcr_to_rgb(int32_t y, int32_t cb, int32_t cr) {
  const double fy = static_cast<float>(std::max(y - kYcbcrLumaBlack, 0));
  const double fcb = static_cast<float>(cb), fcr = static_cast<float>(cr);
  const auto clamp = [](double v) {
    return uint16_t(v < 1.0 ? 0 : v >= kYcbcrWhite ? kYcbcrWhite : int32_t(v));
  };
  return {clamp(1.402 * fcr + fy), clamp((-0.344136 * fcb + fy) + (-0.714136 * fcr)),
          clamp(1.772 * fcb + fy)};
}

// The small raw's pixels, three samples each.
inline std::vector<uint16_t> ycbcr_pixels(const ArwSpec& spec) {
  std::vector<uint16_t> rgb;
  for (int64_t r = 0; r < spec.height; ++r) {
    for (int64_t c = 0; c < spec.width; ++c) {
      const auto b = ycbcr_block(r, c / 2);
      const auto pixel = ycbcr_to_rgb(b[size_t(c % 2)], b[2], b[3]);
      rgb.insert(rgb.end(), pixel.begin(), pixel.end());
    }
  }
  return rgb;
}

// One tile of the small raw's coding: 4:2:2 blocks, line after line.
inline std::vector<uint8_t> ycbcr_tile(int64_t top, int64_t left) {
  test_support::LosslessJpegOptions o;
  o.precision = 14;
  o.mcus_per_line = kYcbcrTileWidth / 2;
  o.lines = kYcbcrTileHeight;
  o.prediction = test_support::LjpegPrediction::ycbcr_blocks;
  o.components = {{1, 2, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
  std::vector<int32_t> coded;
  for (int64_t r = top; r < top + kYcbcrTileHeight; ++r) {
    for (int64_t pair = left / 2; pair < (left + kYcbcrTileWidth) / 2; ++pair) {
      const auto b = ycbcr_block(r, pair);
      coded.insert(coded.end(), b.begin(), b.end());
    }
  }
  return test_support::encode_lossless_jpeg(o, coded).bytes();
}

inline std::vector<std::vector<uint8_t>> ycbcr_tiles(const ArwSpec& spec) {
  std::vector<std::vector<uint8_t>> tiles;
  for (int64_t top = 0; top < spec.height; top += kYcbcrTileHeight) {
    for (int64_t left = 0; left < spec.width; left += kYcbcrTileWidth) {
      tiles.push_back(ycbcr_tile(top, left));
    }
  }
  return tiles;
}

inline uint16_t compression_of(ArwCoding coding) {
  switch (coding) {
    case ArwCoding::kArw2:
    case ArwCoding::kArw1:
    case ArwCoding::kPacked12:
      return 32767;
    case ArwCoding::kLossless:
    case ArwCoding::kYcbcr:
      return 7;
    case ArwCoding::kLossy:
      return 32766;
    case ArwCoding::kUncompressed:
    case ArwCoding::kFourShot:
      break;
  }
  return 1;
}

inline std::vector<uint8_t> write_arw(const ArwSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "SONY", spec.model);

  const std::vector<uint8_t> block = scrambled_private_block(spec);
  tiff.add_payload(block, spec.private_block_at);
  TiffIfd& sr2 = ifd0.add_child(TiffTag::kDngPrivateData);
  sr2.set(0x7200, TiffType::u32, {spec.private_block_at});
  sr2.set(0x7201, TiffType::u32, {int64_t(block.size())});
  sr2.set(0x7221, TiffType::u32, {spec.key});

  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 250}});
  exif.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {spec.iso});
  exif.set_ascii(TiffTag::kLensModel, spec.lens_name);
  MakerNoteLayout layout;
  layout.order = spec.order;
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  if (spec.model_id != 0) note.set(0xB001, TiffType::u16, {spec.model_id});
  note.set(0xB027, TiffType::u32, {spec.lens_type});
  if (spec.multi_shot)
    note.set_bytes(0x9400, TiffType::undefined, multi_shot_block(*spec.multi_shot));

  TiffIfd& raw = ifd0.add_sub_ifd();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  raw.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  raw.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  const bool twelve_bits = spec.coding == ArwCoding::kArw2 || spec.coding == ArwCoding::kArw1 ||
                           spec.coding == ArwCoding::kPacked12 || spec.coding == ArwCoding::kLossy;
  const uint16_t bits = spec.bits != 0 ? spec.bits : twelve_bits ? 12 : 14;
  raw.set(TiffTag::kBitsPerSample, TiffType::u16, {bits});
  raw.set(TiffTag::kCompression, TiffType::u16, {compression_of(spec.coding)});
  const bool four_shot = spec.coding == ArwCoding::kFourShot;
  const bool ycbcr = spec.coding == ArwCoding::kYcbcr;
  raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16,
          {four_shot ? 32892
           : ycbcr   ? 6
                     : 32803});
  raw.set(TiffTag::kSamplesPerPixel, TiffType::u16,
          {four_shot ? int64_t(kFourShotSamples)
           : ycbcr   ? 3
                     : 1});
  if (ycbcr) {
    raw.set(kYcbcrSubSamplingTag, TiffType::u16, {2, 1});
  } else {
    raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
    raw.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  }
  const auto& k = spec.curve_knots;
  raw.set(0x7010, TiffType::u16, {4 * k[0], 4 * k[1], 4 * k[2], 4 * k[3]});
  if (spec.coding == ArwCoding::kLossless) {
    raw.set(TiffTag::kTileWidth, TiffType::u16, {kLosslessTileWidth});
    raw.set(TiffTag::kTileLength, TiffType::u16, {kLosslessTileHeight});
    raw.set_tiles(lossless_tiles(spec));
  } else if (ycbcr) {
    raw.set(TiffTag::kTileWidth, TiffType::u16, {kYcbcrTileWidth});
    raw.set(TiffTag::kTileLength, TiffType::u16, {kYcbcrTileHeight});
    raw.set_tiles(ycbcr_tiles(spec));
  } else {
    raw.set_strips({raw_strip(spec)});
  }
  return tiff.bytes();
}

// A DSLR-A100 file: IFD0 (a small preview and the names) points with DNGPrivateData at a
// Minolta block header, which gives the frame (spec.width x spec.height; the ARW1 data code
// kArw1ExtraRows rows more), a centred image two pixels smaller on each side, the balance and
// the presets; its one SubIFDs value is the offset of the ARW1 data.
inline std::vector<uint8_t> write_a100_arw(const ArwSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "SONY", "DSLR-A100");
  minolta_fixtures::MrwSpec header;
  header.model = "DSLR-A100";
  header.raw_width = spec.width;
  header.raw_height = spec.height;
  header.width = spec.width - 4;
  header.height = spec.height - 4;
  ifd0.set_offsets(TiffTag::kDngPrivateData, TiffType::u32,
                   {ifd0.add_payload(minolta_fixtures::mrw_header(header, false))});
  ArwSpec data = spec;
  data.coding = ArwCoding::kArw1;
  ifd0.set_offsets(TiffTag::kSubIfds, TiffType::u32, {ifd0.add_payload(raw_strip(data))});
  return tiff.bytes();
}

// An SRF file as the DSC-F828 and DSC-V3 write one, big-endian: IFD0 with the names and the
// stored frame's size; the key pointer byte at 200896, the header key four bytes further per
// unit of it; the scrambled header at 164600 holding the data key; the frame's rows of 16-bit
// samples, scrambled, at `data_offset`.
inline constexpr int64_t kSrfKeyPointerAt = 200896;
inline constexpr int64_t kSrfHeaderAt = 164600;

inline std::vector<uint8_t> write_srf(const ArwSpec& spec, int64_t data_offset) {
  constexpr uint8_t kKeyUnit = 3;
  constexpr uint32_t kHeaderKey = 0x01020304, kDataKey = 0xCAFEF00D;
  TiffBuilder tiff(ByteOrder::big);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd0.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {16});
  ifd0.set_ascii(TiffTag::kMake, "SONY");
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  std::vector<uint8_t> file = tiff.bytes();
  file.resize(size_t(data_offset), 0);
  file[kSrfKeyPointerAt] = kKeyUnit;
  for (int i = 0; i < 4; ++i) {
    file[size_t(kSrfKeyPointerAt + 4 * kKeyUnit + i)] = uint8_t(kHeaderKey >> (24 - 8 * i));
  }
  std::vector<uint8_t> header(40, 0x5C);
  for (int i = 0; i < 4; ++i) header[size_t(22 + i)] = uint8_t(kDataKey >> (8 * i));
  SonyKeystream(kHeaderKey).descramble(header);
  std::copy(header.begin(), header.end(), file.begin() + kSrfHeaderAt);
  const std::vector<uint16_t> v = arw_samples(spec);
  SonyKeystream rows(kDataKey);
  for (int32_t r = 0; r < spec.height; ++r) {
    std::vector<uint8_t> row;
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint16_t sample = v[size_t(r) * size_t(spec.width) + size_t(c)];
      row.insert(row.end(), {uint8_t(sample >> 8), uint8_t(sample)});
    }
    rows.descramble(row);
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

}  // namespace sony_fixtures
