#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/raw_preview_ifd.h"
#include "tests/support/tiff_builder.h"

// Kit-made Phase One IIQ files: a TIFF part at offset 0 with the preview and the names (or none,
// the marker then opening the file), the private "Raw" header at offset 8, its directory, the
// raw data in one of the three encodings, the strip and black tables and an optional
// calibration block.
namespace phaseone_fixtures {

using test_support::BitWriter;
using test_support::ByteOrder;
using test_support::TiffBuilder;

enum class IiqCoding { kRaw, kCompressed, kSCoded };

// A writer of values in one byte order.
class OrderedBytes {
 public:
  explicit OrderedBytes(ByteOrder order) : order_(order) {}
  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(bits, 4);
  }
  void bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  std::vector<uint8_t>& out() { return out_; }
  ByteOrder order() const { return order_; }

 private:
  void put(uint32_t v, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = order_ == ByteOrder::little ? 8 * i : 8 * (width - 1 - i);
      out_.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  ByteOrder order_;
  std::vector<uint8_t> out_;
};

// One entry of the calibration block: its tag and its data, already in the block's order.
struct CalibrationEntry {
  uint32_t tag;
  std::vector<uint8_t> data;
};

// The block: byte-order word, six unused bytes, the directory offset, the entries' data, then
// the directory (count, four unused bytes, tag, length, offset per entry).
inline std::vector<uint8_t> calibration_block(ByteOrder order,
                                              const std::vector<CalibrationEntry>& entries) {
  OrderedBytes block(order);
  block.out() = {uint8_t(order == ByteOrder::little ? 'I' : 'M'),
                 uint8_t(order == ByteOrder::little ? 'I' : 'M'),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
  block.u32(0);
  std::vector<uint32_t> offsets;
  for (const CalibrationEntry& e : entries) {
    offsets.push_back(uint32_t(block.out().size()));
    block.bytes(e.data);
    while (block.out().size() % 4 != 0) block.out().push_back(0);
  }
  const auto directory = uint32_t(block.out().size());
  block.u32(uint32_t(entries.size()));
  block.u32(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    block.u32(entries[i].tag);
    block.u32(uint32_t(entries[i].data.size()));
    block.u32(offsets[i]);
  }
  OrderedBytes patch(order);
  patch.u32(directory);
  std::copy(patch.out().begin(), patch.out().end(), block.out().begin() + 8);
  return block.out();
}

// Entry data builders, in the block's byte order.
struct Defect {
  uint16_t column, row, type;  // raw-frame position; 129 a pixel, 131 a column
};
inline CalibrationEntry defects_entry(ByteOrder order, const std::vector<Defect>& defects) {
  OrderedBytes d(order);
  for (const Defect& x : defects) {
    d.u16(x.column);
    d.u16(x.row);
    d.u16(x.type);
    d.u16(0);
  }
  return {0x400, d.out()};
}

// A gain grid: origin and span in the raw frame, cell size, then the knots row by row (gains;
// 16-bit tags store them times 32768, tag 0x40B two per knot).
struct GainGrid {
  uint16_t x0, y0, span_w, span_h, cell_w, cell_h;
  std::vector<double> knots;
};
inline CalibrationEntry grid_entry(ByteOrder order, uint32_t tag, const GainGrid& g) {
  OrderedBytes d(order);
  for (uint16_t v :
       {g.x0, g.y0, g.span_w, g.span_h, g.cell_w, g.cell_h, uint16_t(0), uint16_t(0)}) {
    d.u16(v);
  }
  for (double k : g.knots) {
    if (tag == 0x401) {
      d.f32(float(k));
    } else {
      d.u16(uint32_t(std::lround(k * 32768)));
    }
  }
  return {tag, d.out()};
}

inline CalibrationEntry floats_entry(ByteOrder order, uint32_t tag, const std::vector<float>& v) {
  OrderedBytes d(order);
  for (float f : v) d.f32(f);
  return {tag, d.out()};
}

inline CalibrationEntry words_entry(ByteOrder order, uint32_t tag, const std::vector<uint32_t>& v) {
  OrderedBytes d(order);
  for (uint32_t w : v) d.u32(w);
  return {tag, d.out()};
}

// A row-dependent offset table: knots per position n, positions C in the first part, a x b
// entries in the second, its key, then the slopes and levels of both parts.
struct OffsetTableSpec {
  uint32_t knots, positions, a, b;
  uint16_t key;
  std::vector<float> slopes;
  std::vector<uint16_t> levels;
};
inline CalibrationEntry offset_table_entry(ByteOrder order, const OffsetTableSpec& t) {
  OrderedBytes d(order);
  for (uint32_t w : {0u, t.knots, t.a, t.positions, t.b, 0u, 0u, 0u, 0u}) d.u32(w);
  d.u16(t.key);
  for (float s : t.slopes) d.f32(s);
  for (uint16_t l : t.levels) d.u16(l);
  return {0x412, d.out()};
}

struct IiqSpec {
  ByteOrder order = ByteOrder::little;
  IiqCoding coding = IiqCoding::kSCoded;
  int32_t format = 7;  // ph1_format
  bool tiff_part = true;
  std::string make = "Phase One";
  std::string model = "P 45+";
  int32_t raw_width = 84;
  int32_t raw_height = 54;
  int32_t left_margin = 6;
  int32_t top_margin = 3;
  int32_t width = 72;
  int32_t height = 48;
  int32_t black = 0;
  int32_t split_col = 0;  // raw-frame values, as the header stores them; 0: none
  int32_t split_row = 0;
  std::array<uint16_t, 2> key{};      // key A and B of formats 0 to 2; none when both are 0
  std::vector<int16_t> column_black;  // 2 x raw_height values; none when empty
  std::vector<int16_t> row_black;     // 2 x raw_width values; none when empty
  std::vector<uint8_t> calibration;   // the calibration block; none when empty
  std::array<float, 3> balance{2.0f, 1.0f, 1.5f};
  int32_t tag_21a = 0;
  uint32_t iso = 100;
};

// Values of the raw frame, 14 bits, mixing smooth runs with jumps so every code length is used;
// every sixth row steps up and down by amounts the S encoding carries in long lengths with few
// extra bits.
inline std::vector<uint16_t> iiq_samples(const IiqSpec& spec) {
  std::vector<uint16_t> v(size_t(spec.raw_width) * size_t(spec.raw_height));
  for (int32_t r = 0; r < spec.raw_height; ++r) {
    for (int32_t c = 0; c < spec.raw_width; ++c) {
      if (r % 6 == 3) {
        const int32_t k = c / 2;
        v[size_t(r) * size_t(spec.raw_width) + size_t(c)] = static_cast<uint16_t>(
            c % 2 ? 3000 + (k % 2) * 17 + (k / 2) * 2 : 2000 + (k % 2) * 33 + (k / 2) * 2);
        continue;
      }
      const uint32_t smooth = 900 + uint32_t(r) * 13 + uint32_t(c) * 3;
      const uint32_t wild = (uint32_t(r) * 7919 + uint32_t(c) * 104729 + 31) % 16384;
      v[size_t(r) * size_t(spec.raw_width) + size_t(c)] =
          static_cast<uint16_t>((r + c / 8) % 4 == 1 ? wild : smooth + (c % 2) * 40);
    }
  }
  return v;
}

// The visible area the compressed loaders store (before calibration): each sample shifted up
// (but for format 8), less the black level and the black tables.
inline std::vector<uint16_t> expected_visible(const IiqSpec& spec,
                                              const std::vector<uint16_t>& raw) {
  std::vector<uint16_t> out(size_t(spec.width) * size_t(spec.height));
  const int shift = spec.coding == IiqCoding::kRaw || spec.format == 8 ? 0 : 2;
  const int32_t split_col = spec.split_col ? spec.split_col - spec.left_margin : spec.width;
  const int32_t split_row = spec.split_row ? spec.split_row - spec.top_margin : spec.height;
  for (int32_t r = 0; r < spec.height; ++r) {
    const int32_t raw_row = r + spec.top_margin;
    for (int32_t c = 0; c < spec.width; ++c) {
      int64_t p = raw[size_t(raw_row) * size_t(spec.raw_width) + size_t(c + spec.left_margin)];
      if (spec.format == 5 && p <= 255) p = int64_t(std::floor(double(p * p) / 3.969 + 0.5));
      int64_t v = p;
      if (spec.coding != IiqCoding::kRaw) {
        v = (p << shift) - spec.black;
        const int h = c < split_col ? 0 : 1;
        if (!spec.column_black.empty()) {
          const int64_t cb = spec.column_black[size_t(2 * raw_row + h)];
          if (spec.row_black.empty()) {
            v += cb;
          } else {
            v -= (cb + spec.row_black[size_t(2 * c + (raw_row < split_row ? 0 : 1))]) / 2;
          }
        }
      }
      out[size_t(r) * size_t(spec.width) + size_t(c)] =
          static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
    }
  }
  return out;
}

// A bit stream taken as 32-bit words in `order`, most significant bit first.
inline std::vector<uint8_t> as_words(BitWriter& bits, ByteOrder order) {
  std::vector<uint8_t> stream = bits.take();
  stream.resize((stream.size() + 3) / 4 * 4, 0);
  if (order == ByteOrder::little) {
    for (size_t i = 0; i < stream.size(); i += 4) {
      std::swap(stream[i], stream[i + 3]);
      std::swap(stream[i + 1], stream[i + 2]);
    }
  }
  return stream;
}

// Formats 0 to 2: 16-bit samples, mixed in pairs when a key is given (the loader's unmixing
// run backwards).
inline std::vector<uint8_t> raw_rows(const IiqSpec& spec, const std::vector<uint16_t>& v) {
  OrderedBytes out(spec.order);
  const uint16_t mask = spec.format == 1 ? 0x5555 : 0x1354;
  const bool keyed = spec.key[0] != 0 || spec.key[1] != 0;
  for (int32_t r = 0; r < spec.raw_height; ++r) {
    const uint16_t* row = &v[size_t(r) * size_t(spec.raw_width)];
    int32_t c = 0;
    for (; keyed && c + 1 < spec.raw_width; c += 2) {
      const uint16_t x = row[c], y = row[c + 1];
      out.u16(uint16_t(((x & mask) | (y & ~mask)) ^ spec.key[0]));
      out.u16(uint16_t(((y & mask) | (x & ~mask)) ^ spec.key[1]));
    }
    for (; c < spec.raw_width; ++c) out.u16(row[c]);
  }
  return out.out();
}

// The C encoding's length code: j zeros, a one unless j is 5, and the bit choosing between the
// two lengths of that j; a single one keeps the length.
inline void put_c_length(BitWriter& bits, int& current, int wanted) {
  static constexpr int kLengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};
  if (wanted == current) {
    bits.put(1, 1);
    return;
  }
  const int index = int(std::find(kLengths, kLengths + 10, wanted) - kLengths);
  const int zeros = index / 2 + 1;
  bits.put(0, zeros);
  if (zeros < 5) bits.put(1, 1);
  bits.put(uint32_t(index % 2), 1);
  current = wanted;
}

// The shortest C length whose range holds every difference; 14 carries absolute values.
inline int c_length_for(const std::vector<int32_t>& diffs) {
  for (int l = 5; l <= 13; ++l) {
    const int32_t half = 1 << (l - 1);
    if (std::all_of(diffs.begin(), diffs.end(),
                    [&](int32_t d) { return d >= 1 - half && d <= half; })) {
      return l;
    }
  }
  return 14;
}

inline std::vector<uint8_t> c_row(const uint16_t* row, int32_t raw_width, ByteOrder order) {
  BitWriter bits;
  const int32_t grouped = raw_width / 8 * 8;
  // No length carries into a row: its first group writes both outright.
  int length[2] = {0, 0};
  uint16_t predictor[2] = {0, 0};
  for (int32_t g = 0; g < grouped; g += 8) {
    std::vector<int32_t> diffs[2];
    uint16_t p[2] = {predictor[0], predictor[1]};
    for (int32_t i = 0; i < 8; ++i) {
      diffs[i & 1].push_back(int16_t(uint16_t(row[g + i] - p[i & 1])));
      p[i & 1] = row[g + i];
    }
    for (int k = 0; k < 2; ++k) put_c_length(bits, length[k], c_length_for(diffs[k]));
    for (int32_t i = 0; i < 8; ++i) {
      const int l = length[i & 1];
      if (l == 14) {
        bits.put(row[g + i], 16);
      } else {
        bits.put(uint32_t(diffs[i & 1][size_t(i / 2)] - 1 + (1 << (l - 1))), l);
      }
    }
    predictor[0] = p[0];
    predictor[1] = p[1];
  }
  for (int32_t c = grouped; c < raw_width; ++c) bits.put(row[c], 16);
  return as_words(bits, order);
}

// The S encoding's length update: keep, one down, one up, or the length outright.
inline void put_s_length(BitWriter& bits, int& current, int wanted) {
  if (wanted == current) {
    bits.put(2, 2);
  } else if (wanted == current - 1) {
    bits.put(1, 2);
  } else if (wanted == current + 1) {
    bits.put(3, 2);
  } else {
    struct Code {
      uint32_t bits;
      int count;
    };
    static constexpr Code kCodes[10] = {{0b00010, 5}, {0b010, 3},  {0b11, 2},   {0b10, 2},
                                        {0b011, 3},   {0b0011, 4}, {0b0010, 4}, {0b00011, 5},
                                        {0b00001, 5}, {0b00000, 5}};
    bits.put(0, 2);
    bits.put(kCodes[wanted].bits, kCodes[wanted].count);
  }
  current = wanted;
}

// Whether all of a parity's differences are carried by length `l` with `extra` bits at base
// shift `k`: difference = d x 2^(l - extra) - (2^(k + l - 1) - 1) with d of k + extra bits.
inline bool s_length_fits(const std::vector<int32_t>& diffs, int k, int l, int extra) {
  if (k + l < 1 || l < extra) return false;
  const int64_t bias = (int64_t{1} << (k + l - 1)) - 1;
  return std::all_of(diffs.begin(), diffs.end(), [&](int32_t diff) {
    const int64_t t = diff + bias;
    return t >= 0 && t % (int64_t{1} << (l - extra)) == 0 &&
           (t >> (l - extra)) < (int64_t{1} << (k + extra));
  });
}

// The longest length of 0 to 8 that carries a parity's differences, 9 (raw values) when none.
inline int s_length_for(const std::vector<int32_t>& diffs, int k, int extra) {
  for (int l = 8; l >= 0; --l) {
    if (s_length_fits(diffs, k, l, extra)) return l;
  }
  return 9;
}

// One S row with base shift `k`: per group the extra-bits count that leaves the fewest parities
// to raw 14-bit values (length 9), each parity at the longest length that carries it exactly.
inline std::vector<uint8_t> s_row(const uint16_t* row, int32_t raw_width, int k) {
  BitWriter bits;
  bits.put(uint32_t(k), 16);
  int length[2] = {0, 0};
  uint16_t predictor[2] = {0, 0};
  for (int32_t g = 0; g + 8 <= raw_width; g += 8) {
    std::vector<int32_t> diffs[2];
    uint16_t p[2] = {predictor[0], predictor[1]};
    for (int32_t i = 0; i < 8; ++i) {
      diffs[i & 1].push_back(int16_t(uint16_t(row[g + i] - p[i & 1])));
      p[i & 1] = row[g + i];
    }
    int extra = 0, wanted[2] = {9, 9};
    for (int e = 0; e <= 4; ++e) {
      const int l0 = s_length_for(diffs[0], k, e), l1 = s_length_for(diffs[1], k, e);
      if ((l0 == 9) + (l1 == 9) < (wanted[0] == 9) + (wanted[1] == 9)) {
        extra = e;
        wanted[0] = l0;
        wanted[1] = l1;
      }
    }
    for (int q = 0; q < 2; ++q) put_s_length(bits, length[q], wanted[q]);
    if (extra == 0) {
      bits.put(1, 1);
    } else {
      bits.put(0, 1);
      bits.put(uint32_t(extra - 1), 2);
    }
    for (int32_t i = 0; i < 8; ++i) {
      const int q = i & 1, l = length[q];
      if (l == 9) {
        bits.put(row[g + i], 14);
      } else {
        const int64_t t = diffs[q][size_t(i / 2)] + (int64_t{1} << (k + l - 1)) - 1;
        bits.put(uint32_t(t >> (l - extra)), k + extra);
      }
    }
    predictor[0] = p[0];
    predictor[1] = p[1];
  }
  for (int32_t c = raw_width / 8 * 8; c < raw_width; ++c) bits.put(row[c], 14);
  return as_words(bits, ByteOrder::little);
}

// The encoded rows one after another, and the strip table of their offsets.
struct CodedRows {
  std::vector<uint8_t> data;
  std::vector<uint32_t> strips;
};

inline CodedRows coded_rows(const IiqSpec& spec, const std::vector<uint16_t>& v) {
  CodedRows rows;
  for (int32_t r = 0; r < spec.raw_height; ++r) {
    rows.strips.push_back(uint32_t(rows.data.size()));
    const uint16_t* row = &v[size_t(r) * size_t(spec.raw_width)];
    const std::vector<uint8_t> bytes = spec.coding == IiqCoding::kCompressed
                                           ? c_row(row, spec.raw_width, spec.order)
                                           : s_row(row, spec.raw_width, r % 3);
    rows.data.insert(rows.data.end(), bytes.begin(), bytes.end());
  }
  return rows;
}

// The whole file. Header entries point at data appended after the TIFF part, relative to the
// header's base at offset 8 (or 0 without a TIFF part); the raw data come last, so a file cut
// inside them still has its header.
inline std::vector<uint8_t> write_iiq(const IiqSpec& spec, const std::vector<uint16_t>& v) {
  const char mark = spec.order == ByteOrder::little ? 'I' : 'M';
  const std::vector<uint8_t> marker(12, uint8_t(mark));
  std::vector<uint8_t> file;
  if (spec.tiff_part) {
    TiffBuilder tiff(spec.order);
    tiff.add_payload(marker, 8);
    test_support::add_raw_preview_ifd(tiff, spec.make, spec.model);
    file = tiff.bytes();
  } else {
    file = marker;
  }
  const uint64_t base = spec.tiff_part ? 8 : 0;
  OrderedBytes tail(spec.order);
  tail.out() = file;
  const auto place = [&](const std::vector<uint8_t>& bytes) {
    while (tail.out().size() % 4 != 0) tail.out().push_back(0);
    const auto at = uint32_t(tail.out().size() - base);
    tail.bytes(bytes);
    return at;
  };
  struct Entry {
    uint32_t tag, type, length, data;
  };
  std::vector<Entry> entries;
  std::vector<uint8_t> data;
  if (spec.coding == IiqCoding::kRaw) {
    data = raw_rows(spec, v);
  } else {
    CodedRows rows = coded_rows(spec, v);
    data = rows.data;
    OrderedBytes strips(spec.order);
    for (uint32_t s : rows.strips) strips.u32(s);
    entries.push_back({0x21C, 1, 4, place(strips.out())});
  }
  OrderedBytes balance(spec.order);
  for (float f : spec.balance) balance.f32(f);
  entries.push_back({0x107, 4, 12, place(balance.out())});
  std::vector<uint8_t> model_text(spec.model.begin(), spec.model.end());
  const std::string suffix = " camera";
  model_text.insert(model_text.end(), suffix.begin(), suffix.end());
  model_text.resize(64, 0);
  entries.push_back({0x301, 1, uint32_t(model_text.size()), place(model_text)});
  entries.push_back({0x105, 1, 4, spec.iso});
  entries.push_back({0x108, 1, 4, uint32_t(spec.raw_width)});
  entries.push_back({0x109, 1, 4, uint32_t(spec.raw_height)});
  entries.push_back({0x10A, 1, 4, uint32_t(spec.left_margin)});
  entries.push_back({0x10B, 1, 4, uint32_t(spec.top_margin)});
  entries.push_back({0x10C, 1, 4, uint32_t(spec.width)});
  entries.push_back({0x10D, 1, 4, uint32_t(spec.height)});
  entries.push_back({0x10E, 1, 4, uint32_t(spec.format)});
  if (!spec.calibration.empty()) {
    entries.push_back({0x110, 1, uint32_t(spec.calibration.size()), place(spec.calibration)});
  }
  if (spec.key[0] != 0 || spec.key[1] != 0) {
    // The two key words in file order inside the entry's data field.
    const uint32_t a = spec.key[0], b = spec.key[1];
    entries.push_back({0x112, 1, 4, spec.order == ByteOrder::little ? a | b << 16 : a << 16 | b});
  }
  entries.push_back({0x21A, 1, 4, uint32_t(spec.tag_21a)});
  entries.push_back({0x21D, 1, 4, uint32_t(spec.black)});
  if (spec.split_col) entries.push_back({0x222, 1, 4, uint32_t(spec.split_col)});
  if (!spec.column_black.empty()) {
    OrderedBytes t(spec.order);
    for (int16_t b : spec.column_black) t.u16(uint16_t(b));
    entries.push_back({0x223, 1, uint32_t(t.out().size()), place(t.out())});
  }
  if (spec.split_row) entries.push_back({0x224, 1, 4, uint32_t(spec.split_row)});
  if (!spec.row_black.empty()) {
    OrderedBytes t(spec.order);
    for (int16_t b : spec.row_black) t.u16(uint16_t(b));
    entries.push_back({0x225, 1, uint32_t(t.out().size()), place(t.out())});
  }
  while (tail.out().size() % 4 != 0) tail.out().push_back(0);
  const uint64_t directory_bytes = 8 + 16 * (entries.size() + 1);
  const auto data_at = uint32_t(tail.out().size() + directory_bytes - base);
  entries.push_back({0x10F, 1, uint32_t(data.size()), data_at});
  OrderedBytes directory(spec.order);
  directory.u32(uint32_t(entries.size()));
  directory.u32(0);
  for (const Entry& e : entries) {
    directory.u32(e.tag);
    directory.u32(e.type);
    directory.u32(e.length);
    directory.u32(e.data);
  }
  const uint32_t directory_at = place(directory.out());
  tail.bytes(data);
  OrderedBytes head(spec.order);
  head.out() = std::vector<uint8_t>(4, uint8_t(mark));
  head.u32(0x52617700);
  head.u32(directory_at);
  std::copy(head.out().begin(), head.out().end(), tail.out().begin() + int64_t(base));
  return tail.out();
}

}  // namespace phaseone_fixtures
