#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/tiff/exif_range_tags.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

// Kit-made Samsung SRW files: IFD0 with the names and the raw strip in one of Samsung's
// codings, the EXIF IFD with a Samsung maker note (a bare directory, offsets from its start):
// lens number, sensor areas, a masking table and the levels it masks.
namespace samsung_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class SrwCoding {
  kV1,            // rows through an offset table, blocks with adjustable lengths (NX2000)
  kV2,            // Huffman-coded differences (NX3000)
  kV3Header,      // version 3, header decoder: motion-predicted blocks (NX1)
  kV3OptionByte,  // version 3, option-byte decoder: prediction modes (NX1)
  kPacked12Pairs,  // uncompressed: 12-bit pairs in little-endian 3-byte groups (NX1000)
  kPacked12Rows,   // uncompressed: 12-bit samples, most significant bit first (NX100)
};

struct SrwSpec {
  ByteOrder order = ByteOrder::little;
  SrwCoding coding = SrwCoding::kV2;
  int32_t width = 32;
  int32_t height = 6;
  uint16_t bits = 12;
  uint16_t initial = 512;  // version 3: the value the first block of a row starts from
  std::array<uint32_t, 11> mask = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  std::array<uint32_t, 4> levels = {2100, 1024, 1024, 1600};  // as shot, before masking
  std::array<int32_t, 4> blacks = {128, 128, 130, 126};
};

inline std::string model_of(const SrwSpec& spec) {
  switch (spec.coding) {
    case SrwCoding::kV1: return "NX2000";
    case SrwCoding::kV2: return "NX3000";
    case SrwCoding::kPacked12Pairs: return "NX1000";
    case SrwCoding::kPacked12Rows: return "NX100";
    default: return "NX1";
  }
}

inline uint16_t compression_of(const SrwSpec& spec) {
  switch (spec.coding) {
    case SrwCoding::kV1: return 32770;
    case SrwCoding::kV2: return 32772;
    case SrwCoding::kPacked12Pairs:
    case SrwCoding::kPacked12Rows: return 32769;
    default: return 32773;
  }
}

inline std::vector<uint16_t> srw_values(const SrwSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  const uint32_t top = 1u << spec.bits;
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint32_t wild = (uint32_t(r) * 977 + uint32_t(c) * 131 + 17) % top;
      const uint32_t smooth = 700 + uint32_t(r) * 3 + uint32_t(c) * 2;
      v[size_t(r) * size_t(spec.width) + size_t(c)] =
          static_cast<uint16_t>((r * 7 + c) % 5 == 0 ? wild : smooth % top);
    }
  }
  return v;
}

// Bit fields in 32-bit little-endian words, each word filled from its top bit.
class WordWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      word_ = word_ << 1 | (i < 32 ? (value >> i) & 1 : 0);
      if (++held_ == 32) flush();
    }
  }
  // Completes the word and pads with zero words to a multiple of `bytes`.
  void align(size_t bytes) {
    if (held_ > 0) put(0, 32 - held_);
    while (out_.size() % bytes != 0) put(0, 32);
  }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  void flush() {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(word_ >> (8 * i)));
    word_ = 0;
    held_ = 0;
  }
  std::vector<uint8_t> out_;
  uint32_t word_ = 0;
  int held_ = 0;
};

// --- version 2 ---

// The 14 codes in their order, as (code length, difference length), canonical in 10 bits.
inline std::array<std::pair<uint32_t, int>, 256> v2_codes() {
  constexpr int kTable[14][2] = {{3, 4},  {3, 7},  {2, 6},   {2, 5},   {4, 3}, {6, 0}, {7, 9},
                                 {8, 10}, {9, 11}, {10, 12}, {10, 13}, {5, 1}, {4, 8}, {4, 2}};
  std::array<std::pair<uint32_t, int>, 256> codes{};
  uint32_t next = 0;
  for (const auto& [length, difference] : kTable) {
    codes[size_t(difference)] = {next >> (10 - length), length};
    next += 1u << (10 - length);
  }
  return codes;
}

inline std::vector<uint8_t> v2_stream(const SrwSpec& spec, const std::vector<uint16_t>& v) {
  return pentax_fixtures::difference_stream(spec.width, spec.height, v, v2_codes());
}

// Bits a two's-complement difference takes (0 for none).
inline int signed_bits(int32_t diff) {
  if (diff == 0) return 0;
  int n = 1;
  while (diff < -(1 << (n - 1)) || diff > (1 << (n - 1)) - 1) ++n;
  return n;
}

// --- version 1 ---

// Positions of a version 1 block in coding order (even ones first) and the length each takes.
inline int v1_position(int i) { return i < 8 ? 2 * i : 2 * (i - 8) + 1; }
inline int v1_group(int p) { return ((p & 1) << 1) | (p >> 3); }

// Blocks take the rows above (direction 1) from row 2 on where the block is whole, their left
// neighbours (or 128) elsewhere; each length is kept, shortened, lengthened or given as suits.
inline void v1_row(WordWriter& out, const SrwSpec& spec, const std::vector<uint16_t>& v,
                   int32_t r) {
  const auto at = [&](int32_t row, int32_t c) {
    return int32_t(v[size_t(row) * size_t(spec.width) + size_t(c)]);
  };
  int lengths[4];
  for (int& length : lengths) length = r < 2 ? 7 : 4;
  for (int32_t c = 0; c < spec.width; c += 16) {
    const bool above = r >= 2 && c + 16 <= spec.width;
    int32_t diff[16] = {};
    int needed[4] = {};
    for (int p = 0; p < 16; ++p) {
      if (c + p >= spec.width) continue;
      const int32_t prediction = above ? at(r - ((p & 1) ? 2 : 1), c + p)
                                 : c > 0 ? at(r, c - 2 + (p & 1))
                                         : 128;
      diff[p] = at(r, c + p) - prediction;
      needed[v1_group(p)] = std::max(needed[v1_group(p)], signed_bits(diff[p]));
    }
    uint32_t ops[4];
    for (int k = 0; k < 4; ++k) {
      if (lengths[k] >= 1 && lengths[k] - 1 >= needed[k]) {
        ops[k] = 2, --lengths[k];
      } else if (lengths[k] >= needed[k]) {
        ops[k] = 0;
      } else if (lengths[k] + 1 >= needed[k]) {
        ops[k] = 1, ++lengths[k];
      } else {
        ops[k] = 3, lengths[k] = needed[k];
      }
    }
    out.put(above ? 1 : 0, 1);
    for (uint32_t op : ops) out.put(op, 2);
    for (int k = 0; k < 4; ++k) {
      if (ops[k] == 3) out.put(uint32_t(lengths[k]), 4);
    }
    for (int i = 0; i < 16; ++i) {
      const int p = v1_position(i);
      const int n = lengths[v1_group(p)];
      if (n > 0) out.put(uint32_t(diff[p]) & ((1u << n) - 1), n);
    }
  }
  out.align(4);
}

// The row-offset table (from the strip's start), then the rows, each on a word boundary.
inline std::vector<uint8_t> v1_stream(const SrwSpec& spec, const std::vector<uint16_t>& v) {
  const size_t table = 4 * size_t(spec.height);
  std::vector<uint8_t> strip(table, 0);
  for (int32_t r = 0; r < spec.height; ++r) {
    const uint32_t start = uint32_t(strip.size());
    for (int i = 0; i < 4; ++i) strip[size_t(r) * 4 + size_t(i)] = uint8_t(start >> (8 * i));
    WordWriter out;
    v1_row(out, spec, v, r);
    strip.insert(strip.end(), out.bytes().begin(), out.bytes().end());
  }
  return strip;
}

// --- version 3 ---

inline void put_lengths_and_differences(WordWriter& out, const int32_t (&diff)[16]) {
  int lengths[4] = {};
  for (int j = 0; j < 16; ++j) lengths[j / 4] = std::max(lengths[j / 4], signed_bits(diff[j]));
  for (int k = 0; k < 4; ++k) out.put(3, 2);  // every length given outright
  for (int length : lengths) out.put(uint32_t(length), 4);
  for (int j = 0; j < 16; ++j) {
    if (lengths[j / 4] > 0)
      out.put(uint32_t(diff[j]) & ((1u << lengths[j / 4]) - 1), lengths[j / 4]);
  }
}

// The header decoder's rows: blocks continue from their left (motion 7) in the first two rows
// and in a last block shorter than 16, and take the rows above (motion 3) elsewhere.
inline void v3_header_rows(WordWriter& out, const SrwSpec& spec, const std::vector<uint16_t>& v) {
  const auto at = [&](int32_t r, int32_t c) {
    return int32_t(v[size_t(r) * size_t(spec.width) + size_t(c)]);
  };
  for (int32_t r = 0; r < spec.height; ++r) {
    const bool odd = (r & 1) != 0;
    uint32_t motion = 7;
    for (int32_t j = 0; j < spec.width; j += 16) {
      const uint32_t wanted = r >= 2 && j + 16 <= spec.width ? 3 : 7;
      if (wanted == motion) {
        out.put(1, 1);
      } else {
        out.put(0, 1);
        out.put(wanted, 3);
        motion = wanted;
      }
      int32_t diff[16];
      for (int k = 0; k < 16; ++k) {
        const int position = ((k & 7) * 2) + (odd ? 1 - (k >> 3) : (k >> 3));
        int32_t prediction;
        if (motion == 7) {
          prediction = j == 0 ? spec.initial : at(r, j - 2 + (position & 1));
        } else {
          const bool even_i = (position & 1) == 0;
          const int32_t above = odd == even_i ? 2 : 1;
          const int32_t column = j + position + (odd ? (even_i ? 0 : -1) : (even_i ? 1 : 0));
          prediction = at(r - above, column);
        }
        const int32_t target = j + position < spec.width ? at(r, j + position) : prediction;
        diff[k] = target - prediction;
      }
      put_lengths_and_differences(out, diff);
    }
    out.align(16);
  }
}

// The option-byte decoder's rows with option 5 (no magnitude, lengths in every block): mode 3
// (the same column above) from row 2 on, the left neighbours before.
inline void v3_option_rows(WordWriter& out, const SrwSpec& spec, const std::vector<uint16_t>& v) {
  const auto at = [&](int32_t r, int32_t c) {
    return int32_t(v[size_t(r) * size_t(spec.width) + size_t(c)]);
  };
  for (int32_t r = 0; r < spec.height; ++r) {
    const int32_t parity = r & 1;
    for (int32_t t = 0; t + 15 < spec.width; t += 16) {
      const uint32_t mode = r >= 2 ? 3 : 7;
      out.put(0, 1);
      out.put(mode, 3);
      int32_t diff[16];
      for (int c = 0; c < 16; ++c) {
        const int32_t col = t + (((c & 7) << 1) ^ (c >> 3) ^ parity);
        int32_t prediction;
        if (mode == 7) {
          prediction = t > 0 ? at(r, t - 2 + (col & 1)) : spec.initial;
        } else {
          prediction = (col & 1) == parity ? at(r - 1, col + 1 - 2 * parity) : at(r - 2, col);
        }
        diff[c] = at(r, col) - prediction;
      }
      put_lengths_and_differences(out, diff);
    }
    out.align(16);
  }
}

// The 16-byte header, then the rows; each row starts on a multiple of 16 bytes.
inline std::vector<uint8_t> v3_stream(const SrwSpec& spec, const std::vector<uint16_t>& v) {
  WordWriter out;
  const bool option = spec.coding == SrwCoding::kV3OptionByte;
  out.put(option ? 0x5633 : 0x5632, 16);
  out.put(0, 4);
  out.put(14, 4);  // depth field: lengths up to 15 bits
  if (option) {
    out.put(0, 4);
    out.put(10, 4);  // any selector but 11
  }
  out.put(uint32_t(spec.width), 16);
  out.put(uint32_t(spec.height), 16);
  out.put(0, option ? 48 : 56);
  out.put(0, 2);
  out.put(spec.initial, 14);
  if (option) {
    out.bytes()[9] = 5;  // option byte
    out.bytes()[12] = uint8_t(spec.initial);
    out.bytes()[13] = uint8_t(spec.initial >> 8);
    v3_option_rows(out, spec, v);
  } else {
    v3_header_rows(out, spec, v);
  }
  return out.bytes();
}

// --- uncompressed ---

// Each pair of samples in three little-endian bytes, the first sample in the low 12 bits.
inline std::vector<uint8_t> packed_pairs(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    const uint32_t group = uint32_t{v[i + 1]} << 12 | v[i];
    bytes.insert(bytes.end(), {uint8_t(group), uint8_t(group >> 8), uint8_t(group >> 16)});
  }
  return bytes;
}

inline std::vector<uint8_t> packed_rows(const std::vector<uint16_t>& v) {
  BitWriter bits;
  for (uint16_t s : v) bits.put(s, 12);
  return bits.take();
}

inline std::vector<uint8_t> srw_strip(const SrwSpec& spec, const std::vector<uint16_t>& v) {
  switch (spec.coding) {
    case SrwCoding::kV1: return v1_stream(spec, v);
    case SrwCoding::kV2: return v2_stream(spec, v);
    case SrwCoding::kPacked12Pairs: return packed_pairs(v);
    case SrwCoding::kPacked12Rows: return packed_rows(v);
    default: return v3_stream(spec, v);
  }
}

// What the option-byte decoder gives: columns past the last whole block of 16 are not coded.
inline std::vector<uint16_t> srw_samples(const SrwSpec& spec) {
  std::vector<uint16_t> v = srw_values(spec);
  if (spec.coding != SrwCoding::kV3OptionByte) return v;
  const int32_t coded = spec.width / 16 * 16;
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = coded; c < spec.width; ++c) v[size_t(r) * size_t(spec.width) + size_t(c)] = 0;
  }
  return v;
}

inline void fill_maker_note(TiffIfd& note, const SrwSpec& spec) {
  note.set(0xA003, TiffType::u16, {5});  // "20mm F2.8"
  // Full area 0, 0 to width, height; active area 4 in from each side.
  note.set(0xA010, TiffType::u32,
           {0, 0, spec.width, spec.height, 4, 4, spec.width - 4, spec.height - 4});
  note.set(0xA020, TiffType::u32, std::vector<int64_t>(spec.mask.begin(), spec.mask.end()));
  std::vector<int64_t> levels(4), blacks(4);
  for (size_t j = 0; j < 4; ++j) {
    levels[j] = int64_t{spec.levels[j]} + spec.mask[j];
    blacks[j] = int64_t{spec.blacks[j]} + spec.mask[j];
  }
  note.set(0xA021, TiffType::u32, levels);
  note.set(0xA028, TiffType::s32, blacks);
}

inline std::vector<uint8_t> write_srw(const SrwSpec& spec) {
  const std::vector<uint16_t> v = srw_values(spec);
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd0.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd0.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {spec.bits});
  ifd0.set(TiffTag::kCompression, TiffType::u16, {compression_of(spec)});
  ifd0.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  ifd0.set_ascii(TiffTag::kMake, "SAMSUNG");
  ifd0.set_ascii(TiffTag::kModel, model_of(spec));
  ifd0.set(TiffTag::kOrientation, TiffType::u16, {1});
  ifd0.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  // The Samsung strip-offset tag names every coding's strip, as in the cameras' files; only
  // version 1 reads it (its row table begins the strip).
  const std::vector<uint8_t> strip = srw_strip(spec, v);
  ifd0.set_offsets(kSamsungStripOffsetTag, TiffType::u32, ifd0.set_strips({strip}));
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 60}});
  MakerNoteLayout layout;
  layout.order = spec.order;
  layout.offsets_from = 0;
  fill_maker_note(exif.set_maker_note_ifd(layout), spec);
  return tiff.bytes();
}

}  // namespace samsung_fixtures
