#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rawdecoder/makernotes/nikon_keystream.h"
#include "tests/support/bit_writer.h"
#include "tests/support/raw_preview_ifd.h"
#include "tests/support/tiff_builder.h"

// Kit-made Nikon NEF files: IFD0 with the names, a small RGB preview and the EXIF IFD with a
// Nikon maker note of the newer layout (numeric serial, compression kind, the loaders' header
// with predictors and curve, a colour-balance block of version 0204 and a lens-data block of
// version 0400 or 0204, both scrambled with the camera's keystream, and the shutter count that
// keys them), and a sub-IFD with the raw strip in one of the codings below. The earliest bodies
// write a bare maker-note IFD instead, with no compression kind, and their raw data in strips of
// a few rows each, back to back.
namespace nikon_fixtures {

using test_support::BitOrder;
using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

enum class NefCoding {
  kUnpacked16,   // 16-bit words in the file's order (compression 1)
  kPacked12,     // 12-bit samples most significant bit first (compression 1)
  kPacked12Pad,  // the same with a pad byte after every 10 samples (compression 34713)
  kFixedTree,    // the single fixed Huffman code of the early bodies (compression kind 1)
  kLossless,     // Huffman, header version 0x46 (compression kind 4), 12 or 14 bits
  kLossySplit,   // Huffman, header version 0x44 0x20 with a split row (compression kind 2)
  kSmallRaw,     // 12-bit YCbCr 4:2:2 (compression kind 8)
  kPacked12Le,   // two 12-bit samples in three bytes, low bits first (compression kind 6)
  kPacked12LeRowPad,  // the same, each row padded to a multiple of 16 bytes (the Z bodies)
  kPacked14LeRowPad,  // 14-bit samples as one stream, low bits first, rows padded alike
  kDword12Le,    // 12-bit samples most significant bit first over 32-bit words, little-endian
  kDword12Be,    // the same over big-endian words
};

struct NefSpec {
  ByteOrder order = ByteOrder::little;
  std::string model = "NIKON D850";
  NefCoding coding = NefCoding::kLossless;
  int32_t width = 24;
  int32_t height = 6;
  uint16_t bits = 14;
  std::string serial = "3004521";
  uint32_t shutter_count = 0x00012A7F;
  std::array<uint16_t, 4> wb_levels{520, 256, 256, 380};  // cam_mul 0..3 of the scrambled block
  // The lens data holds the name; without one it holds the lens ID's first seven bytes and
  // the lens-type tag the eighth.
  std::string lens_name = "AF-S NIKKOR 24-70mm f/2.8E ED VR";
  std::array<uint8_t, 8> lens_id{};
  std::vector<uint16_t> curve;  // the fixed-tree and split-row curves (points of the latter)
  uint16_t split_row = 0;
  bool lens_correction = true;  // a lens-correction block of 764 bytes in IFD0
  bool bare_maker_note = false;  // the earliest bodies' note: an IFD holding the ISO only
  int32_t rows_per_strip = 0;    // 0: the raw data in one strip
  std::optional<uint64_t> strips_at;  // where the first strip goes; the others follow on
};

// A fixed-tree curve of 700 points and the points of a split-row curve, both rising.
inline std::vector<uint16_t> fixed_tree_curve() {
  std::vector<uint16_t> curve(700);
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = uint16_t(i * i / 120 + i);
  return curve;
}

inline std::vector<uint16_t> split_curve_points() {
  std::vector<uint16_t> points(257);
  for (size_t i = 0; i < points.size(); ++i) points[i] = uint16_t(i * 40 + i * i / 9);
  return points;
}

// The D1's files: 2012 x 1324 samples of 12 bits packed (3,018 bytes a row) in 67 strips of 20
// rows back to back from byte 59,642, the model padded with a blank, and a bare maker note.
inline NefSpec d1_spec() {
  NefSpec spec;
  spec.order = ByteOrder::big;
  spec.model = "NIKON D1 ";
  spec.coding = NefCoding::kPacked12;
  spec.bits = 12;
  spec.width = 2012;
  spec.height = 1324;
  spec.bare_maker_note = true;
  spec.lens_correction = false;
  spec.rows_per_strip = 20;
  spec.strips_at = 59642;
  return spec;
}

// Code tables: 16 counts of the code lengths 1 to 16, then the symbols in code order.
inline const std::vector<uint8_t> kLossy12Code = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0,  0,  0,  0,
                                                  0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0};
inline const std::vector<uint8_t> kLossy12SplitCode = {0,    1, 5, 1, 1, 1, 1,    1,    1,    2,
                                                       0,    0, 0, 0, 0, 0, 0x39, 0x5a, 0x38, 0x27,
                                                       0x16, 5, 4, 3, 2, 1, 0,    11,   12,   12};
inline const std::vector<uint8_t> kLossy14Code = {0, 1, 4, 3, 1,  1,  1,  1,  1, 2, 0,
                                                  0, 0, 0, 0, 0,  5,  6,  4,  7, 8, 3,
                                                  9, 2, 1, 0, 10, 11, 12, 13, 14};
inline const std::vector<uint8_t> kLossy14SplitCode = {0, 1, 5, 1, 1, 1, 1,    1,    1,    1,    2,
                                                       0, 0, 0, 0, 0, 8, 0x5c, 0x4b, 0x3a, 0x29, 7,
                                                       6, 5, 4, 3, 2, 1, 0,    13,   14};
inline const std::vector<uint8_t> kLossless12Code = {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0,  0,  0, 0,
                                                     0, 5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12};
inline const std::vector<uint8_t> kLossless14Code = {0,  1, 4,  2,  2, 3, 1, 2,  0, 0, 0,
                                                     0,  0, 0,  0,  0, 7, 6, 8,  5, 9, 4,
                                                     10, 3, 11, 12, 2, 0, 1, 13, 14};

inline bool huffman_coded(NefCoding c) {
  return c == NefCoding::kFixedTree || c == NefCoding::kLossless || c == NefCoding::kLossySplit;
}

// The coded values of a picture (before the curve): below 2^bits and, for the lossy coding,
// within 31 of the same colour's neighbour, which its split-row code holds exactly.
inline std::vector<uint16_t> nef_values(const NefSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height));
  const uint32_t top =
      spec.coding == NefCoding::kFixedTree ? uint32_t(spec.curve.size()) : (1u << spec.bits);
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint32_t wild = (uint32_t(r) * 977 + uint32_t(c) * 131 + 17) % top;
      // A slope folded back every 2000 steps, so large pictures stay below 12 bits.
      const uint32_t t = (uint32_t(r) * 9 + uint32_t(c) * 7 + uint32_t(r * c) % 5) % 4000;
      const uint32_t smooth = 600 + (t < 2000 ? t : 4000 - t);
      v[size_t(r) * size_t(spec.width) + size_t(c)] =
          static_cast<uint16_t>(spec.coding == NefCoding::kLossySplit ? smooth : wild);
    }
  }
  return v;
}

// The split-row curve as the camera's points give it: `points` values every `step` entries.
inline std::vector<uint16_t> expand_curve(const std::vector<uint16_t>& points, uint32_t step) {
  std::vector<uint16_t> curve((points.size() - 1) * step + 1);
  for (size_t j = 0; j < curve.size(); ++j) {
    const size_t k = j / step, r = j % step;
    curve[j] = r == 0 ? points[k]
                      : static_cast<uint16_t>(((step - r) * points[k] + r * points[k + 1]) / step);
  }
  return curve;
}

// The samples a decoder gives for the picture: coded values through the file's curve.
inline std::vector<uint16_t> nef_samples(const NefSpec& spec) {
  std::vector<uint16_t> v = nef_values(spec);
  if (spec.coding == NefCoding::kFixedTree) {
    for (uint16_t& s : v) s = spec.curve[s];
  } else if (spec.coding == NefCoding::kLossySplit) {
    const std::vector<uint16_t> curve =
        expand_curve(spec.curve, (1u << spec.bits) / uint32_t(spec.curve.size() - 1));
    for (uint16_t& s : v) s = curve[s];
  }
  return v;
}

// Canonical codes of a table (first occurrence of a symbol), by symbol: (code, length).
inline std::array<std::pair<uint32_t, int>, 256> canonical_codes(const std::vector<uint8_t>& t) {
  std::array<std::pair<uint32_t, int>, 256> codes{};
  uint32_t code = 0;
  size_t next = 16;
  for (int length = 1; length <= 16; ++length, code <<= 1) {
    for (int i = 0; i < t[size_t(length - 1)]; ++i, ++code, ++next) {
      if (codes[t[next]].second == 0) codes[t[next]] = {code, length};
    }
  }
  return codes;
}

// A difference as a symbol (its bit length) and that many bits.
inline void put_difference(BitWriter& out, const std::array<std::pair<uint32_t, int>, 256>& codes,
                           int32_t diff) {
  int len = 0;
  while ((std::abs(diff) >> len) != 0) ++len;
  const auto [code, length] = codes[size_t(len)];
  if (length == 0) throw std::invalid_argument("difference not codable with this table");
  out.put(code, length);
  if (len > 0) out.put(uint32_t(diff < 0 ? diff + (1 << len) - 1 : diff), len);
}

// Coded values as differences to the row-parity (first two columns) and column-parity
// predictors, starting from `vpred`.
inline std::vector<uint8_t> huffman_stream(const NefSpec& spec, const std::vector<uint16_t>& v,
                                           const uint16_t (&vpred_in)[2][2]) {
  const bool fourteen = spec.bits == 14 && spec.coding != NefCoding::kFixedTree;
  const std::vector<uint8_t>* first = fourteen ? &kLossy14Code : &kLossy12Code;
  if (spec.coding == NefCoding::kLossless) first = fourteen ? &kLossless14Code : &kLossless12Code;
  const std::vector<uint8_t>& after_split = fourteen ? kLossy14SplitCode : kLossy12SplitCode;
  auto codes = canonical_codes(*first);
  uint16_t vpred[2][2];
  std::memcpy(vpred, vpred_in, sizeof vpred);
  uint16_t hpred[2] = {};
  BitWriter out(BitOrder::msb_first);
  for (int32_t r = 0; r < spec.height; ++r) {
    if (spec.coding == NefCoding::kLossySplit && r == spec.split_row) {
      codes = canonical_codes(after_split);
    }
    for (int32_t c = 0; c < spec.width; ++c) {
      const uint16_t value = v[size_t(r) * size_t(spec.width) + size_t(c)];
      uint16_t& pred = c < 2 ? vpred[r & 1][c] : hpred[c & 1];
      put_difference(out, codes, int32_t(value) - int32_t(pred));
      pred = value;
      if (c < 2) hpred[c] = value;
    }
  }
  return out.take();
}

// 16-bit values in a byte order.
inline void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v, ByteOrder o) {
  b[at] = uint8_t(o == ByteOrder::little ? v : v >> 8);
  b[at + 1] = uint8_t(o == ByteOrder::little ? v >> 8 : v);
}

inline std::vector<uint8_t> packed_12bit(const NefSpec& spec, const std::vector<uint16_t>& v) {
  BitWriter out(BitOrder::msb_first);
  for (size_t i = 0; i < v.size(); ++i) {
    out.put(v[i], 12);
    if (spec.coding == NefCoding::kPacked12Pad && i % size_t(spec.width) % 10 == 9) out.put(0, 8);
  }
  return out.take();
}

// The Z bodies' uncompressed rows start every 16 bytes.
constexpr size_t kZRowAlignment = 16;

// Each row's samples of spec.bits bits as one bit stream, low bits first (12-bit pairs in three
// bytes), padded to `row_align` bytes.
inline std::vector<uint8_t> packed_le_rows(const NefSpec& spec, const std::vector<uint16_t>& v,
                                           size_t row_align) {
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < v.size(); at += size_t(spec.width)) {
    BitWriter row(BitOrder::lsb_first);
    for (size_t c = 0; c < size_t(spec.width); ++c) row.put(v[at + c], spec.bits);
    const std::vector<uint8_t> packed = row.take();
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    bytes.resize((bytes.size() + row_align - 1) / row_align * row_align, 0);
  }
  return bytes;
}

// Samples of `bits` bits as one bit stream, most significant bit first, over 32-bit words in
// the file's word order.
inline std::vector<uint8_t> dword_packed(const std::vector<uint16_t>& v, int bits,
                                         ByteOrder order) {
  BitWriter out(BitOrder::msb_first);
  for (uint16_t s : v) out.put(s, bits);
  std::vector<uint8_t> bytes = out.take();
  bytes.resize((bytes.size() + 3) / 4 * 4, 0);
  if (order == ByteOrder::little) {
    for (auto at = bytes.begin(); at != bytes.end(); at += 4) std::reverse(at, at + 4);
  }
  return bytes;
}

inline std::vector<uint8_t> unpacked_16bit(const NefSpec& spec, const std::vector<uint16_t>& v) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : v) {
    bytes.resize(bytes.size() + 2);
    put_u16(bytes, bytes.size() - 2, s, spec.order);
  }
  return bytes;
}

// Small-raw pixels as luma (12 bits) and one chroma pair per two pixels. Row 0 has no chroma
// (its pixels are grey at their luma); in row 1 the second pixel of each pair has the luma's top
// bit set, which marks it neutral.
constexpr int64_t kSmallRawBits = 12;

inline std::vector<uint8_t> small_raw(const NefSpec& spec) {
  std::vector<uint8_t> bytes;
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; c += 2) {
      const uint32_t y1 = uint32_t(300 + 40 * r + 9 * c) % 2048;
      const uint32_t y2 = (y1 + 77) % 2048 | (r == 1 ? 2048 : 0);
      const uint32_t cb = r == 0 ? 2048 : uint32_t(2048 - 150 + 11 * c);
      const uint32_t cr = r == 0 ? 2048 : uint32_t(2048 + 90 - 13 * r);
      bytes.insert(bytes.end(),
                   {uint8_t(y1), uint8_t((y1 >> 8) | (y2 & 0x0F) << 4), uint8_t(y2 >> 4),
                    uint8_t(cb), uint8_t((cb >> 8) | (cr & 0x0F) << 4), uint8_t(cr >> 4)});
    }
  }
  return bytes;
}

// The loaders' header: versions, predictors, curve size and values (and the split row).
inline std::vector<uint8_t> loader_header(const NefSpec& spec, const uint16_t (&vpred)[2][2]) {
  const bool split = spec.coding == NefCoding::kLossySplit;
  const uint8_t ver0 = spec.coding == NefCoding::kLossless ? 0x46 : split ? 0x44 : 0x10;
  const uint8_t ver1 = split ? 0x20 : 0x00;
  std::vector<uint8_t> h(std::max<size_t>(12 + 2 * spec.curve.size(), split ? 564 : 0), 0);
  h[0] = ver0;
  h[1] = ver1;
  for (int i = 0; i < 4; ++i) put_u16(h, 2 + 2 * size_t(i), vpred[i / 2][i % 2], spec.order);
  put_u16(h, 10, uint16_t(spec.curve.size()), spec.order);
  for (size_t i = 0; i < spec.curve.size(); ++i) put_u16(h, 12 + 2 * i, spec.curve[i], spec.order);
  if (split) put_u16(h, 562, spec.split_row, spec.order);
  return h;
}

// Scrambles `bytes` with the keystream of a serial value and key byte (the scheme is its own
// inverse), from the public tables.
inline void scramble(std::vector<uint8_t>& bytes, uint32_t serial, uint8_t key) {
  const auto tables = nikon_keystream_tables();
  const uint8_t ci = tables[serial & 0xFF];
  uint8_t cj = tables[256 + key];
  uint8_t ck = 0x60;
  for (uint8_t& b : bytes) {
    cj = uint8_t(cj + ci * ck++);
    b ^= cj;
  }
}

inline uint32_t serial_value(const std::string& serial) {
  uint32_t v = 0;
  for (char c : serial) v = v * 10 + uint32_t(c >= '0' && c <= '9' ? c - '0' : c % 10);
  return v;
}

inline uint8_t shutter_key(uint32_t count) {
  return uint8_t(count ^ count >> 8 ^ count >> 16 ^ count >> 24);
}

// Colour balance of version 0204: the white balance at byte 6 of 14 scrambled bytes at 284.
inline std::vector<uint8_t> color_balance_block(const NefSpec& spec) {
  std::vector<uint8_t> block(284 + 14, 0);
  std::memcpy(block.data(), "0204", 4);
  std::vector<uint8_t> wb(14, 0);
  for (size_t i = 0; i < 4; ++i) put_u16(wb, 6 + 2 * i, spec.wb_levels[i], spec.order);
  scramble(wb, serial_value(spec.serial), shutter_key(spec.shutter_count));
  std::copy(wb.begin(), wb.end(), block.begin() + 284);
  return block;
}

// Lens data of version 0400 with the lens name at byte 390 of the scrambled bytes, or, for a
// lens without a name, of version 0204 with the lens ID at byte 8.
inline std::vector<uint8_t> lens_data_block(const NefSpec& spec) {
  const bool named = !spec.lens_name.empty();
  std::vector<uint8_t> data(named ? 460 : 29, 0);
  if (named)
    std::copy(spec.lens_name.begin(), spec.lens_name.end(), data.begin() + 390);
  else
    std::copy_n(spec.lens_id.begin(), 7, data.begin() + 8);
  scramble(data, serial_value(spec.serial), shutter_key(spec.shutter_count));
  const std::string_view version = named ? "0400" : "0204";
  std::vector<uint8_t> block(version.begin(), version.end());
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

// The lens-correction block of 764 bytes: 17 distortion samples -100 i^2 / 100000 (a slight
// barrel), no aberration or vignetting samples.
inline std::vector<uint8_t> lens_correction_block(const NefSpec& spec) {
  std::vector<uint8_t> block(764, 0);
  std::memcpy(block.data(), "nikon", 5);
  block[10] = block[11] = spec.order == ByteOrder::little ? 'I' : 'M';
  const auto put_u32 = [&](size_t at, uint32_t v) {
    put_u16(block, at, uint16_t(spec.order == ByteOrder::little ? v : v >> 16), spec.order);
    put_u16(block, at + 2, uint16_t(spec.order == ByteOrder::little ? v >> 16 : v), spec.order);
  };
  for (uint32_t i = 0; i < 17; ++i) {
    put_u32(104 + 8 * i, uint32_t(-100 * int32_t(i * i)));
    put_u32(108 + 8 * i, 100000);
  }
  return block;
}

inline uint16_t compression_kind(NefCoding c) {
  switch (c) {
    case NefCoding::kFixedTree:
      return 1;
    case NefCoding::kLossless:
      return 4;
    case NefCoding::kSmallRaw:
      return 8;
    case NefCoding::kPacked12Le:
      return 6;
    default:
      return 2;
  }
}

inline std::vector<uint8_t> raw_strip(const NefSpec& spec, const uint16_t (&vpred)[2][2]) {
  const std::vector<uint16_t> v = nef_values(spec);
  switch (spec.coding) {
    case NefCoding::kUnpacked16:
      return unpacked_16bit(spec, v);
    case NefCoding::kPacked12:
    case NefCoding::kPacked12Pad:
      return packed_12bit(spec, v);
    case NefCoding::kSmallRaw:
      return small_raw(spec);
    case NefCoding::kPacked12Le:
      return packed_le_rows(spec, v, 1);
    case NefCoding::kPacked12LeRowPad:
    case NefCoding::kPacked14LeRowPad:
      return packed_le_rows(spec, v, kZRowAlignment);
    case NefCoding::kDword12Le:
      return dword_packed(v, 12, ByteOrder::little);
    case NefCoding::kDword12Be:
      return dword_packed(v, 12, ByteOrder::big);
    default:
      return huffman_stream(spec, v, vpred);
  }
}

// The raw data cut into strips of `rows_per_strip` rows (of whole bytes each), the last one
// filled out with zero rows as the D1 writes it; or one strip.
inline std::vector<std::vector<uint8_t>> raw_strips(const NefSpec& spec,
                                                    const std::vector<uint8_t>& data) {
  if (spec.rows_per_strip <= 0) return {data};
  if (data.size() % size_t(spec.height) != 0) throw std::invalid_argument("rows of part bytes");
  const size_t strip_bytes = data.size() / size_t(spec.height) * size_t(spec.rows_per_strip);
  std::vector<std::vector<uint8_t>> strips;
  for (size_t at = 0; at < data.size(); at += strip_bytes) {
    const size_t end = std::min(data.size(), at + strip_bytes);
    strips.emplace_back(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(end));
    strips.back().resize(strip_bytes, 0);
  }
  return strips;
}

// The newer note: a signature and its own TIFF header, offsets counted from that header.
inline void newer_maker_note(TiffIfd& exif, const NefSpec& spec,
                                 const uint16_t (&vpred)[2][2]) {
  MakerNoteLayout layout;
  layout.prefix = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
  const bool little = spec.order == ByteOrder::little;
  layout.prefix.insert(
      layout.prefix.end(),
      {uint8_t(little ? 'I' : 'M'), uint8_t(little ? 'I' : 'M'), uint8_t(little ? 42 : 0),
       uint8_t(little ? 0 : 42), uint8_t(little ? 8 : 0), 0, 0, uint8_t(little ? 0 : 8)});
  layout.order = spec.order;
  layout.offsets_from = 10;
  TiffIfd& note = exif.set_maker_note_ifd(layout);
  note.set_ascii(0x001D, spec.serial);
  note.set(0x0093, TiffType::u16, {compression_kind(spec.coding)});
  if (huffman_coded(spec.coding))
    note.set_bytes(0x0096, TiffType::undefined, loader_header(spec, vpred));
  note.set_bytes(0x0097, TiffType::undefined, color_balance_block(spec));
  note.set_bytes(0x0098, TiffType::undefined, lens_data_block(spec));
  if (spec.lens_name.empty()) note.set(0x0083, TiffType::u8, {spec.lens_id[7]});
  note.set(0x00A7, TiffType::u32, {spec.shutter_count});
}

inline std::vector<uint8_t> write_nef(const NefSpec& spec) {
  const std::vector<uint16_t> v = nef_values(spec);
  // The first values of each row parity start the predictors, so the first differences are 0.
  const uint16_t vpred[2][2] = {{v[0], v[1]}, {v[size_t(spec.width)], v[size_t(spec.width) + 1]}};
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "NIKON CORPORATION", spec.model);
  if (spec.lens_correction)
    ifd0.set_bytes(0xC7D5, TiffType::undefined, lens_correction_block(spec));

  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 250}});
  exif.set_rationals(TiffTag::kFNumber, {{80, 10}});
  if (spec.bare_maker_note) {
    MakerNoteLayout bare;
    bare.order = spec.order;
    exif.set_maker_note_ifd(bare).set(0x0002, TiffType::u16, {0, 200});
  } else {
    newer_maker_note(exif, spec, vpred);
  }

  TiffIfd& raw = ifd0.add_sub_ifd();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  raw.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  raw.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  const bool small = spec.coding == NefCoding::kSmallRaw;
  // The small raw's samples are 12-bit luma and chroma, as its IFD says.
  raw.set(TiffTag::kBitsPerSample, TiffType::u16, {small ? kSmallRawBits : spec.bits});
  const bool plain = spec.coding != NefCoding::kPacked12Pad && !huffman_coded(spec.coding) &&
                     spec.coding != NefCoding::kSmallRaw;
  raw.set(TiffTag::kCompression, TiffType::u16, {plain ? 1 : 34713});
  raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {small ? 6 : 32803});
  raw.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  raw.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  if (spec.rows_per_strip > 0) raw.set(TiffTag::kRowsPerStrip, TiffType::u32, {spec.rows_per_strip});
  raw.set_strips(raw_strips(spec, raw_strip(spec, vpred)), {.at = spec.strips_at});
  return tiff.bytes();
}

// A Nikon Coolscan scan: one IFD of interleaved RGB pixels, 8 or 16 bits a sample, in one
// uncompressed strip, with the scanner's names and software.
struct ScanSpec {
  ByteOrder order = ByteOrder::little;
  int32_t width = 30;
  int32_t height = 20;
  uint16_t bits = 16;
  // The pixels, red, green, blue a pixel; scan_samples when empty.
  std::vector<uint16_t> samples;
  std::vector<uint8_t> icc;  // InterColorProfile, written when not empty
};

// The scan's samples, red, green, blue a pixel, below 2^bits.
inline std::vector<uint16_t> scan_samples(const ScanSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.width) * size_t(spec.height) * 3);
  const uint32_t top = 1u << spec.bits;
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 40503u + 11) % top);
  return v;
}

inline std::vector<uint8_t> write_coolscan_tiff(const ScanSpec& spec) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {spec.width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {spec.bits, spec.bits, spec.bits});
  ifd.set(TiffTag::kCompression, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd.set_ascii(TiffTag::kMake, "Nikon");
  ifd.set_ascii(TiffTag::kModel, "Nikon SUPER COOLSCAN 5000 ED");
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {spec.height});
  ifd.set_ascii(TiffTag::kSoftware, "Nikon Scan 4.0.3 W");
  if (!spec.icc.empty()) ifd.set_bytes(TiffTag::kInterColorProfile, TiffType::undefined, spec.icc);
  std::vector<uint8_t> strip;
  for (uint16_t v : spec.samples.empty() ? scan_samples(spec) : spec.samples) {
    if (spec.bits == 8) {
      strip.push_back(uint8_t(v));
    } else {
      strip.resize(strip.size() + 2);
      put_u16(strip, strip.size() - 2, v, spec.order);
    }
  }
  ifd.set_strips({strip});
  return tiff.bytes();
}

}  // namespace nikon_fixtures
