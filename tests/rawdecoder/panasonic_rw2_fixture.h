#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/tiff_builder.h"

// Kit-made Panasonic RW2 files: IFD0 with the RW2 tags (sensor size and borders, bit depth,
// levels, white balance, ISO, the raw format and the data's offset) and the raw data in one
// of the Panasonic formats, written in blocks of 16384 bytes whose parts are swapped at the
// loader's split point.
namespace panasonic_fixtures {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class Rw2Coding {
  kClassic,   // the 14-sample predictive code (format 4 bodies)
  kPacked12,  // 10 samples of 12 bits in 16 bytes (format 5)
  kPacked14,  // 9 samples of 14 bits in 16 bytes (format 5 or 7)
  kFormat6,   // 11 samples in 128 bits with shift selectors
  // The older bodies' RAW files, without a raw format tag:
  kUnpacked16,  // 12-bit samples in the top bits of 16-bit words, in the file's order
  kE300Pairs,   // 12-bit pairs in little-endian 3-byte groups, five a 16 bytes
};

// The older bodies' RAW files give the data by the strip offsets alone: the RW2 data-offset
// tag marks the Panasonic codes.
inline bool older_layout(Rw2Coding coding) {
  return coding == Rw2Coding::kUnpacked16 || coding == Rw2Coding::kE300Pairs;
}

struct Rw2Spec {
  ByteOrder order = ByteOrder::little;
  Rw2Coding coding = Rw2Coding::kClassic;
  std::string make = "Panasonic";
  std::string model = "DMC-GX8";
  int32_t width = 28;
  int32_t height = 6;
  uint16_t raw_format = 4;  // none when 0
  uint16_t bits = 12;
  uint32_t split = 0x2008;  // where a block's two parts are swapped
  std::array<uint16_t, 3> blacks{128, 128, 128};
  std::array<uint16_t, 3> wb_levels{500, 256, 400};
  uint16_t iso = 200;
  std::array<uint32_t, 4> borders{};  // top, left, bottom, right; none when top and left are 0
  // An embedded JPEG whose EXIF block holds the exposure time and a maker note with this lens
  // name; none when empty.
  std::string lens;
};

constexpr size_t kBlock = 16384;

// The file's bytes of a run of blocks filled in loader order: each block's two parts swapped.
inline std::vector<uint8_t> store_blocks(std::vector<uint8_t> data, uint32_t split) {
  data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
  const size_t s = std::min<size_t>(split, kBlock);
  for (size_t at = 0; at < data.size(); at += kBlock) {
    std::rotate(data.begin() + long(at), data.begin() + long(at + s),
                data.begin() + long(at + kBlock));
  }
  return data;
}

// Bits as the loaders take them: from the end of each block down, 16-bit windows at byte
// (position / 8) XOR 0x3FF0.
class BlockBitWriter {
 public:
  // At most 16 bits including the window's offset, as the loaders read them.
  void put(uint32_t value, int n) {
    if (position_ == 0) bytes_.resize(bytes_.size() + kBlock, 0);
    position_ = (position_ - uint32_t(n)) & 0x1FFFF;
    const size_t k = bytes_.size() - kBlock + ((position_ >> 3) ^ 0x3FF0);
    const uint32_t shifted = value << (position_ & 7);
    bytes_[k] |= uint8_t(shifted);
    if (k + 1 < bytes_.size()) bytes_[k + 1] |= uint8_t(shifted >> 8);
  }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t position_ = 0;
};

// Classic samples, built from the codes the kit chooses: per 14-sample group two 12-bit
// starts (flag and 4 bits), then per triple a shift selector and 8-bit codes (0 keeps the
// value). Returns the samples; `bits` receives the stream.
inline std::vector<uint16_t> classic_picture(const Rw2Spec& spec, BlockBitWriter* bits) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int32_t r = 0; r < spec.height; ++r) {
    int32_t pred[2] = {0, 0};
    int sh = 0;
    for (int32_t c = 0; c < spec.width; ++c) {
      const int i = c % 14;
      if (i % 3 == 2) {
        const uint32_t selector = next() % 4;
        if (bits) bits->put(selector, 2);
        sh = 4 >> (3 - int(selector));
      }
      int32_t& p = pred[i & 1];
      if (i < 2) {
        const uint32_t start = 16 + next() % 4000;  // a non-zero flag starts the parity
        if (bits) bits->put(start >> 4, 8), bits->put(start & 15, 4);
        p = int32_t(start);
      } else {
        const uint32_t j = next() % 5 == 0 ? 0 : 1 + next() % 255;
        if (bits) bits->put(j, 8);
        if (j != 0) {
          const int32_t e = p - (128 << sh);
          p = int32_t(j << sh) + (e < 0 || sh == 4 ? e & ((1 << sh) - 1) : e);
        }
      }
      v[size_t(r * spec.width + c)] = uint16_t(p);
    }
  }
  return v;
}

// Smooth samples for the packed and format-6 codes: below 2^bits, each within 400 of the
// sample two places before, above 600 (so format 6's plain selector holds every triple).
inline std::vector<uint16_t> smooth_picture(const Rw2Spec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(700 + (i * 37 + (i / 7) * 11) % 390);
  return v;
}

inline std::vector<uint16_t> rw2_samples(const Rw2Spec& spec) {
  if (spec.coding == Rw2Coding::kClassic) return classic_picture(spec, nullptr);
  std::vector<uint16_t> v = smooth_picture(spec);
  if (spec.coding == Rw2Coding::kUnpacked16) {
    for (uint16_t& sample : v) sample = uint16_t(sample << 4);
  }
  return v;
}

// Packed: rows start on a 16-byte unit; samples are consecutive little-endian bit fields of
// `bits` bits, 10 (12-bit) or 9 (14-bit) to a unit, the rest of the unit zero.
inline std::vector<uint8_t> packed_data(const Rw2Spec& spec, const std::vector<uint16_t>& v) {
  const int bits = spec.coding == Rw2Coding::kPacked12 ? 12 : 14;
  const int32_t per_unit = spec.coding == Rw2Coding::kPacked12 ? 10 : 9;
  std::vector<uint8_t> out;
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c0 = 0; c0 < spec.width; c0 += per_unit) {
      uint8_t unit[16] = {};
      int position = 0;
      for (int32_t k = 0; k < per_unit; ++k) {
        const uint32_t s = c0 + k < spec.width ? v[size_t(r * spec.width + c0 + k)] : 0;
        for (int b = 0; b < bits; ++b, ++position) {
          if (s >> b & 1) unit[position / 8] |= uint8_t(1 << (position % 8));
        }
      }
      out.insert(out.end(), unit, unit + 16);
    }
  }
  return out;
}

inline std::vector<uint8_t> format6_data(const std::vector<uint16_t>& v) {
  BlockBitWriter bits;
  for (size_t g = 0; g < v.size(); g += 11) {
    uint16_t s[11] = {};
    for (size_t m = 0; m < 11; ++m) s[m] = g + m < v.size() ? v[g + m] : s[m >= 2 ? m - 2 : 0];
    bits.put(s[0] >> 6, 8), bits.put(s[0] & 63, 6);
    bits.put(s[1] >> 6, 8), bits.put(s[1] & 63, 6);
    for (int first = 2; first < 11; first += 3) {
      bits.put(0, 2);  // selector 0: the base less 512 plus a 10-bit value
      for (int m = 0; m < 3; ++m) bits.put(uint32_t(s[first + m] - (s[first + m - 2] - 512)), 10);
    }
    bits.put(0, 4);
  }
  return bits.take();
}

inline std::vector<uint8_t> raw_data(const Rw2Spec& spec) {
  switch (spec.coding) {
    case Rw2Coding::kClassic: {
      BlockBitWriter bits;
      classic_picture(spec, &bits);
      return store_blocks(bits.take(), spec.split);
    }
    case Rw2Coding::kFormat6:
      return store_blocks(format6_data(smooth_picture(spec)), 0);
    case Rw2Coding::kUnpacked16:
      return olympus_fixtures::unpacked_words(rw2_samples(spec), spec.order);
    case Rw2Coding::kE300Pairs:
      return olympus_fixtures::e300_rows(smooth_picture(spec));
    default:
      return store_blocks(packed_data(spec, smooth_picture(spec)), spec.split);
  }
}

// A JPEG as the camera embeds it: SOI, an APP1 marker and "Exif", then a TIFF structure whose
// first IFD points to the EXIF IFD (its offsets count from the TIFF header, 12 bytes in).
inline std::vector<uint8_t> embedded_jpeg(const Rw2Spec& spec) {
  TiffBuilder exif_tiff(spec.order);
  TiffIfd& exif = exif_tiff.add_ifd().exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 125}});
  test_support::MakerNoteLayout layout;
  layout.prefix = {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 0};
  layout.order = spec.order;
  exif.set_maker_note_ifd(layout).set_ascii(0x0051, spec.lens);
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff = exif_tiff.bytes();
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  return jpeg;
}

inline std::vector<uint8_t> write_rw2(const Rw2Spec& spec) {
  TiffBuilder tiff(spec.order);
  tiff.claim_magic(0x0055);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(0x0001, TiffType::undefined, {'0', '3', '1', '0'});
  ifd0.set(0x0002, TiffType::u16, {spec.width});
  ifd0.set(0x0003, TiffType::u16, {spec.height});
  const auto& b = spec.borders;
  if (b[0] != 0 || b[1] != 0) {
    ifd0.set(0x0004, TiffType::u16, {b[0]});
    ifd0.set(0x0005, TiffType::u16, {b[1]});
    ifd0.set(0x0006, TiffType::u16, {b[2]});
    ifd0.set(0x0007, TiffType::u16, {b[3]});
  }
  ifd0.set(0x000A, TiffType::u16, {spec.bits});
  ifd0.set(0x0017, TiffType::u16, {spec.iso});
  ifd0.set(0x0018, TiffType::u16, {256});
  ifd0.set(0x0019, TiffType::u16, {256});
  ifd0.set(0x001A, TiffType::u16, {256});
  ifd0.set(0x001C, TiffType::u16, {spec.blacks[0]});
  ifd0.set(0x001D, TiffType::u16, {spec.blacks[1]});
  ifd0.set(0x001E, TiffType::u16, {spec.blacks[2]});
  ifd0.set(0x0024, TiffType::u16, {spec.wb_levels[0]});
  ifd0.set(0x0025, TiffType::u16, {spec.wb_levels[1]});
  ifd0.set(0x0026, TiffType::u16, {spec.wb_levels[2]});
  if (spec.raw_format != 0) ifd0.set(0x002D, TiffType::u16, {spec.raw_format});
  ifd0.set_ascii(TiffTag::kMake, spec.make);
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  if (!spec.lens.empty()) ifd0.set_bytes(0x002E, TiffType::undefined, embedded_jpeg(spec));
  const std::vector<test_support::BlockRef> strips = ifd0.set_strips({raw_data(spec)});
  if (!older_layout(spec.coding)) ifd0.set_offsets(0x0118, TiffType::u32, {strips[0]});
  // Cameras write more after the raw data; LibRaw's reader looks ahead into it.
  std::vector<uint8_t> bytes = tiff.bytes();
  bytes.resize(bytes.size() + kBlock, 0);
  return bytes;
}

}  // namespace panasonic_fixtures
