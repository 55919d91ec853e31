#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rawdecoder/record/tiff_tag.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

// Kit-made Kodak files: one IFD with the names and the raw strip in each of Kodak's codings,
// 8-bit rows, the DC120's rotated rows, the 262 Huffman code and the 65000 difference blocks
// of CFA samples, RGB pixels and luma and chroma.
namespace kodak_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::StripLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class KodakCoding {
  kEightBit,
  kDc120,
  kHuffman262,
  kBlocksCfa,
  kBlocksPacked,
  kBlocksRgb,
  kBlocksYCbCr,
  kPacked12,
  kLosslessJpeg
};

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionLosslessJpeg = 7;
constexpr uint16_t kCompressionPackBits = 32773;
constexpr uint16_t kCompression262 = 262;
constexpr uint16_t kCompression65000 = 65000;
constexpr uint16_t kPhotometricRgb = 2;
constexpr uint16_t kPhotometricYCbCr = 6;
constexpr uint16_t kPhotometricCfa = 32803;
// Where the kit puts the raw data: after the IFD, at a position the 262 strip table can name.
constexpr uint64_t kDataOffset = 4096;

constexpr uint64_t kDc120RowBytes = 848;
constexpr std::array<uint64_t, 4> kDc120Multipliers = {162, 192, 187, 92};
constexpr std::array<uint64_t, 4> kDc120Addends = {0, 636, 424, 212};

struct KdcSpec {
  KodakCoding coding = KodakCoding::kEightBit;
  ByteOrder order = ByteOrder::big;
  std::string model = "DCS760C";
  int32_t width = 24;  // the stored row, masked columns included
  int32_t height = 6;
};

// Kodak difference coding of `values`: 4-bit lengths, then each value in as many bits as its
// magnitude needs (negative values offset by 2^len - 1), LSB first, in 16-bit words stored
// big-endian, the low word of each 32-bit refill first.
inline std::vector<uint8_t> encode_difference_block(const std::vector<int>& values) {
  const size_t n = (values.size() + 3) & ~size_t{3};
  std::vector<int> lengths(n, 0), codes(n, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    int len = 0;
    while ((1 << len) <= std::abs(v)) ++len;
    lengths[i] = len;
    codes[i] = v >= 0 ? v : v + (1 << len) - 1;
  }
  std::vector<uint8_t> out;
  for (size_t j = 0; j < n / 2; ++j)
    out.push_back(uint8_t(lengths[2 * j] | lengths[2 * j + 1] << 4));
  std::vector<bool> bits;
  for (size_t i = 0; i < n; ++i) {
    for (int b = 0; b < lengths[i]; ++b) bits.push_back((codes[i] >> b) & 1);
  }
  size_t at = 0;
  auto take = [&](int count) {
    uint32_t word = 0;
    for (int b = 0; b < count; ++b, ++at) {
      if (at < bits.size() && bits[at]) word |= uint32_t{1} << b;
    }
    return word;
  };
  if (n % 8 == 4) {
    const uint32_t first = take(16);
    out.push_back(uint8_t(first >> 8));
    out.push_back(uint8_t(first));
  }
  while (at < bits.size()) {
    const uint32_t word = take(32);
    for (uint8_t b :
         {uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24), uint8_t(word >> 16)}) {
      out.push_back(b);
    }
  }
  return out;
}

// A block of 12-bit values stored whole: each eight values in six 16-bit words, the top
// nibbles of words 0, 2, 4 and 1, 3, 5 holding the first two values.
inline std::vector<uint8_t> encode_packed_block(const std::vector<int>& values, ByteOrder order) {
  std::vector<int> v = values;
  v.resize((v.size() + 7) & ~size_t{7}, 0);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < v.size(); i += 8) {
    const int top[6] = {v[i] >> 8, v[i + 1] >> 8, v[i] >> 4, v[i + 1] >> 4, v[i], v[i + 1]};
    for (int k = 0; k < 6; ++k) {
      const uint16_t word = uint16_t((top[k] & 15) << 12 | (v[i + 2 + size_t(k)] & 0xFFF));
      if (order == ByteOrder::big) {
        out.insert(out.end(), {uint8_t(word >> 8), uint8_t(word)});
      } else {
        out.insert(out.end(), {uint8_t(word), uint8_t(word >> 8)});
      }
    }
  }
  return out;
}

// Samples of `bits` bits mixing smooth runs and jumps, so that short and long codes occur.
inline std::vector<uint16_t> kdc_samples(int32_t width, int32_t height, int bits,
                                         int samples_per_pixel = 1) {
  const uint32_t limit = 1u << bits;
  const uint64_t columns = uint64_t(width) * uint64_t(samples_per_pixel);
  std::vector<uint16_t> v(size_t(columns) * size_t(height));
  for (uint64_t r = 0; r < uint64_t(height); ++r) {
    for (uint64_t c = 0; c < columns; ++c) {
      const uint64_t smooth = (limit / 3 + r * 7 + c * 3) % limit;
      const uint64_t wild = (r * 977 + c * 131 + 17) % limit;
      v[size_t(r * columns + c)] = uint16_t((r + c / 5) % 4 == 0 ? wild : smooth);
    }
  }
  return v;
}

// The DC120's rows: byte (c + shift) mod 848 of row r holds column c.
inline std::vector<uint8_t> dc120_rows(const std::vector<uint16_t>& v, int32_t height) {
  std::vector<uint8_t> out(size_t(height) * kDc120RowBytes);
  for (uint64_t r = 0; r < uint64_t(height); ++r) {
    const uint64_t shift = r * kDc120Multipliers[r % 4] + kDc120Addends[r % 4];
    for (uint64_t c = 0; c < kDc120RowBytes; ++c) {
      out[size_t(r * kDc120RowBytes + (c + shift) % kDc120RowBytes)] =
          uint8_t(v[size_t(r * kDc120RowBytes + c)]);
    }
  }
  return out;
}

// The 262 code's two trees as canonical codes: the difference's bit length L (0 to 9) is
// coded by tree (row + column) & 1.
struct HuffmanCode {
  uint32_t code;
  int length;
};
inline std::array<HuffmanCode, 10> canonical_codes(const std::array<int, 16>& counts) {
  std::array<HuffmanCode, 10> codes{};
  uint32_t code = 0;
  int symbol = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int k = 0; k < counts[size_t(length - 1)]; ++k) codes[size_t(symbol++)] = {code++, length};
    code <<= 1;
  }
  return codes;
}

// Strips of 32 rows, each its own stream with a zero byte after every 0xFF, after a table
// of big-endian absolute strip offsets; the data start at `base`.
inline std::vector<uint8_t> huffman_262_data(const std::vector<uint16_t>& v, int32_t width,
                                             int32_t height, uint64_t base) {
  const std::array<std::array<HuffmanCode, 10>, 2> trees = {
      canonical_codes({0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      canonical_codes({0, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0})};
  const uint64_t w = uint64_t(width);
  const uint64_t table_entries = (uint64_t(height) + 63) >> 5;
  std::vector<uint8_t> out(size_t(table_entries * 4), 0);
  std::vector<uint8_t> buffer(size_t(w * 32));
  for (uint64_t strip_row = 0; strip_row < uint64_t(height); strip_row += 32) {
    const uint64_t offset = base + out.size();
    const size_t entry = size_t(strip_row / 32 * 4);
    for (int k = 0; k < 4; ++k) out[entry + size_t(k)] = uint8_t(offset >> (24 - 8 * k));
    BitWriter bits(BitOrder::msb_first, true);
    int64_t p = 0;
    for (uint64_t r = strip_row; r < std::min<uint64_t>(strip_row + 32, uint64_t(height)); ++r) {
      for (int64_t c = 0; c < int64_t(w); ++c, ++p) {
        const int64_t chess = int64_t((r + uint64_t(c)) & 1);
        int64_t a = chess ? p - 2 : p - int64_t(w) - 1;
        int64_t b = chess ? p - 2 * int64_t(w) : p - int64_t(w) + 1;
        if (c <= chess) a = -1;
        if (a < 0) a = b;
        if (b < 0) b = a;
        if (a < 0 && c > 1) a = b = p - 2;
        const int prediction = a < 0 ? 0 : (buffer[size_t(a)] + buffer[size_t(b)]) >> 1;
        const int target = v[size_t(r * w + uint64_t(c))] & 0xFF;
        // The true difference, as the cameras code it: a sum past 8 bits is a data error.
        const int difference = target - prediction;
        int length = 0;
        while ((1 << length) <= std::abs(difference)) ++length;
        const HuffmanCode& symbol = trees[size_t(chess)][size_t(length)];
        bits.put(symbol.code, symbol.length);
        if (length > 0) {
          bits.put(uint32_t(difference >= 0 ? difference : difference + (1 << length) - 1), length);
        }
        buffer[size_t(p)] = uint8_t(target);
      }
    }
    const std::vector<uint8_t> stream = bits.take();
    out.insert(out.end(), stream.begin(), stream.end());
  }
  return out;
}

// Rows in blocks of `block` pixels of `colours` samples; each colour (or, for CFA rows, each
// column parity) is coded as differences from the one before it in the block.
inline std::vector<uint8_t> difference_blocks(const std::vector<uint16_t>& v, int32_t width,
                                              int32_t height, int colours, int block, bool packed,
                                              ByteOrder order) {
  std::vector<uint8_t> out;
  const int predictors = colours == 1 ? 2 : colours;
  for (int64_t r = 0; r < height; ++r) {
    for (int64_t x = 0; x < width; x += block) {
      const int64_t n = std::min<int64_t>(block, width - x);
      std::vector<int> values;
      std::array<int, 3> last{};
      for (int64_t i = 0; i < n * colours; ++i) {
        const int sample = v[size_t((r * width + x) * colours + i)];
        int& previous = last[size_t(i % predictors)];
        values.push_back(packed ? sample : sample - previous);
        previous = sample;
      }
      const std::vector<uint8_t> coded =
          packed ? encode_packed_block(values, order) : encode_difference_block(values);
      out.insert(out.end(), coded.begin(), coded.end());
    }
  }
  return out;
}

// Row pairs in blocks of 128 columns: per column pair the differences of its four lumas (each
// row's from the one before it in the block) and of its two chromas. Each pixel is its luma
// plus the offsets (cr - h, -h, cb - h), h = (cb + cr + 2) >> 2, clamped to 12 bits; some
// lumas sit low enough to clamp, and no difference needs more than the code's 12 bits.
// `samples` gets three a pixel.
inline std::vector<uint8_t> ycbcr_blocks(int32_t width, int32_t height,
                                         std::vector<uint16_t>& samples) {
  constexpr int64_t kBlockColumns = 128;
  constexpr int kTop = 4095;
  auto luma = [](int64_t r, int64_t c) {
    return int((r * 37 + c * 11) % 3900) - ((r + c) % 7 == 0 ? 150 : 0);
  };
  auto cb_at = [](int64_t r, int64_t c) { return int((r * 5 + c * 3) % 600) - 300; };
  auto cr_at = [](int64_t r, int64_t c) { return int((r * 7 + c * 13) % 500) - 250; };
  samples.assign(size_t(width) * size_t(height) * 3, 0);
  std::vector<uint8_t> out;
  for (int64_t r = 0; r + 1 < height; r += 2) {
    for (int64_t x = 0; x < width; x += kBlockColumns) {
      const int64_t n = std::min<int64_t>(kBlockColumns, width - x);
      std::vector<int> values;
      int y0 = 0, y1 = 0, cb = 0, cr = 0;
      for (int64_t i = 0; i + 1 < n; i += 2) {
        const int64_t c = x + i;
        const int lumas[4] = {luma(r, c), luma(r, c + 1), luma(r + 1, c), luma(r + 1, c + 1)};
        const int next_cb = cb_at(r, c), next_cr = cr_at(r, c);
        values.insert(values.end(), {lumas[0] - y0, lumas[1] - lumas[0], lumas[2] - y1,
                                     lumas[3] - lumas[2], next_cb - cb, next_cr - cr});
        y0 = lumas[1];
        y1 = lumas[3];
        cb = next_cb;
        cr = next_cr;
        const int h = (cb + cr + 2) >> 2;
        const int offset[3] = {cr - h, -h, cb - h};
        for (int k = 0; k < 4; ++k) {
          const size_t at = (size_t(r + k / 2) * size_t(width) + size_t(c + k % 2)) * 3;
          for (int j = 0; j < 3; ++j) {
            samples[at + size_t(j)] = uint16_t(std::clamp(lumas[k] + offset[j], 0, kTop));
          }
        }
      }
      const std::vector<uint8_t> coded = encode_difference_block(values);
      out.insert(out.end(), coded.begin(), coded.end());
    }
  }
  return out;
}

struct KdcFile {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> samples;  // as the loader must give them, row after row
};

inline KdcFile make_kdc(const KdcSpec& spec) {
  KdcFile file;
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "EASTMAN KODAK COMPANY");
  ifd.set_ascii(TiffTag::kModel, "KODAK " + spec.model);
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  int64_t bits_per_sample = 8;
  uint16_t compression = kCompression65000;
  uint16_t photometric = kPhotometricCfa;
  std::vector<uint8_t> data;
  switch (spec.coding) {
    case KodakCoding::kEightBit:
      compression = kCompressionNone;
      file.samples = kdc_samples(spec.width, spec.height, 8);
      data.assign(file.samples.begin(), file.samples.end());
      break;
    case KodakCoding::kDc120:
      compression = kCompressionNone;
      file.samples = kdc_samples(spec.width, spec.height, 8);
      data = dc120_rows(file.samples, spec.height);
      break;
    case KodakCoding::kHuffman262:
      compression = kCompression262;
      file.samples = kdc_samples(spec.width, spec.height, 8);
      data = huffman_262_data(file.samples, spec.width, spec.height, kDataOffset);
      break;
    case KodakCoding::kBlocksCfa:
    case KodakCoding::kBlocksPacked: {
      const bool packed = spec.coding == KodakCoding::kBlocksPacked;
      file.samples = kdc_samples(spec.width, spec.height, 12);
      // A length code above 12 among a block's first bytes marks it as stored whole.
      if (packed) {
        for (size_t r = 0; r < size_t(spec.height); ++r) {
          for (size_t x = 0; x < size_t(spec.width); x += 256) {
            file.samples[r * size_t(spec.width) + x] = uint16_t(0xE00 | (r + x) % 256);
          }
        }
      }
      data = difference_blocks(file.samples, spec.width, spec.height, 1, 256, packed, spec.order);
      break;
    }
    case KodakCoding::kBlocksRgb:
      photometric = kPhotometricRgb;
      file.samples = kdc_samples(spec.width, spec.height, 12, 3);
      data = difference_blocks(file.samples, spec.width, spec.height, 3, 256, false, spec.order);
      break;
    case KodakCoding::kBlocksYCbCr:
      photometric = kPhotometricYCbCr;
      data = ycbcr_blocks(spec.width, spec.height, file.samples);
      break;
    case KodakCoding::kPacked12: {
      compression = kCompressionPackBits;
      bits_per_sample = 12;
      file.samples = kdc_samples(spec.width, spec.height, 12);
      BitWriter bits(BitOrder::msb_first);
      for (uint16_t sample : file.samples) bits.put(sample, 12);
      data = bits.take();
      break;
    }
    case KodakCoding::kLosslessJpeg: {
      // Two samples to a JPEG pixel, a row to a JPEG line.
      compression = kCompressionLosslessJpeg;
      bits_per_sample = 12;
      file.samples = kdc_samples(spec.width, spec.height, 12);
      test_support::LosslessJpegOptions o;
      o.precision = 12;
      o.components = {test_support::JpegComponent{1, 1, 1, 0},
                      test_support::JpegComponent{2, 1, 1, 1}};
      o.mcus_per_line = spec.width / 2;
      o.lines = spec.height;
      data = test_support::encode_lossless_jpeg(o, file.samples);
      break;
    }
  }
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {bits_per_sample});
  ifd.set(TiffTag::kCompression, TiffType::u16, {compression});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {photometric});
  ifd.set_strips({std::move(data)}, StripLayout{.at = kDataOffset});
  file.bytes = tiff.bytes();
  return file;
}

}  // namespace kodak_fixtures
