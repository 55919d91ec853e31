#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/flat_huffman_table.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// Header versions.
constexpr uint8_t kLongHeaderVer0 = 0x49;
constexpr uint8_t kLongHeaderVer1 = 0x58;
constexpr uint64_t kLongHeaderSkip = 2110;
constexpr uint8_t kLosslessVer0 = 0x46;
constexpr uint8_t kSplitVer0 = 0x44;
constexpr uint8_t kSplitVer1 = 0x20;
constexpr uint8_t kSplitQuarterVer1 = 0x40;
constexpr int64_t kSplitRowOffset = 562;
constexpr uint16_t kSampledCurveSize = 257;
constexpr uint32_t kLongestReadCurve = 16385;

// Code tables: 16 counts of the code lengths 1 to 16, then the symbols in code order.
using CodeTable = std::array<uint8_t, 32>;
// clang-format off
constexpr CodeTable kCodeTables[6] = {
    // 12-bit lossy, and the fixed-tree files
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0},
    // 12-bit lossy after the split
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     0x39, 0x5a, 0x38, 0x27, 0x16, 5, 4, 3, 2, 1, 0, 11, 12, 12},
    // 12-bit lossless
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12},
    // 14-bit lossy
    {0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13,
     14},
    // 14-bit lossy after the split
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0,
     8, 0x5c, 0x4b, 0x3a, 0x29, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14},
    // 14-bit lossless
    {0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13,
     14},
};
// clang-format on
constexpr size_t kFixedTreeTable = 0;
constexpr size_t kLosslessTableStep = 2;
constexpr size_t kFourteenBitTableStep = 3;
constexpr int kNegativeFullScale = 16;  // the fixed tree's symbol for a difference of -32768

// The header at curve_offset: versions, initial vertical predictors and the curve's size; the
// curve values follow at `values` (a reader over the rest of the file).
struct NikonHeader {
  uint8_t ver0 = 0;
  uint8_t ver1 = 0;
  uint16_t vpred[2][2] = {};
  uint16_t csize = 0;
  ByteReader values{nullptr, 0};
};

std::optional<NikonHeader> read_header(_QVImageInfo* info) {
  const auto head = data_in_view(info, info->curve_offset, 2);
  if (!head) return std::nullopt;
  NikonHeader h;
  h.ver0 = (*head)[0];
  h.ver1 = (*head)[1];
  const uint64_t skip =
      h.ver0 == kLongHeaderVer0 || h.ver1 == kLongHeaderVer1 ? kLongHeaderSkip : 0;
  const auto data = data_in_view(info, info->curve_offset, 2 + skip + 10);
  if (!data) return std::nullopt;
  ByteReader in(data->data(), data->size(), info->order);
  in.skip(2 + skip);
  for (auto& parity : h.vpred) {
    for (uint16_t& p : parity) p = in.u16();
  }
  h.csize = in.u16();
  h.values = in.sub_reader(in.remaining());
  return h;
}

// `count` curve values, refused (kLoaderDataError) when the file ends first.
std::optional<std::vector<uint16_t>> read_values(_QVImageInfo* info, ByteReader in,
                                                 uint64_t count) {
  if (in.remaining() < count * 2) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  std::vector<uint16_t> values(count);
  for (uint16_t& v : values) v = in.u16();
  return values;
}

// The coded data as a bit stream that counts what it consumes, so a stream that runs past its
// strip is reported instead of decoded from zeroes.
class CodedBits {
 public:
  CodedBits(std::span<const uint8_t> bytes, uint64_t limit_bytes)
      : in_(bytes), limit_bits_(limit_bytes * 8) {}

  uint32_t read(int n) {
    if (n <= 0) return 0;
    consumed_ += uint64_t(n);
    return in_.read(n);
  }
  // The symbol of the next code through a flat table (entry 0: the longest code length).
  uint8_t symbol(const uint16_t* table) {
    const uint16_t entry = table[1 + in_.peek(table[0])];
    read(entry >> 8);
    return static_cast<uint8_t>(entry & 0xFF);
  }
  bool overrun() const { return consumed_ > limit_bits_; }

 private:
  BitReader in_;
  uint64_t limit_bits_;
  uint64_t consumed_ = 0;
};

// The strip's coded bytes; a strip that claims more than the file holds is refused.
std::optional<CodedBits> coded_data(_QVImageInfo* info) {
  const auto data = data_in_view(info, info->data_offset, info->data_length);
  if (!data) return std::nullopt;
  return CodedBits(*data, info->data_length);
}

HeapArray<uint16_t> lookup_table(_QVImageInfo* info, size_t index) {
  HeapArray<uint16_t> table = make_huffman_table(kCodeTables[index]);
  if (!table) info->error_code = status_code(kStatusOutOfMemory);
  return table;
}

// Predictors: per row parity the first two columns' vertical ones, and per column parity the
// horizontal ones restarted from them each row; all in 16-bit arithmetic.
class Predictors {
 public:
  explicit Predictors(const uint16_t (&initial)[2][2]) {
    for (int p = 0; p < 2; ++p) std::copy_n(initial[p], 2, vertical_[p]);
  }
  int16_t next(uint64_t row, uint64_t column, int32_t diff) {
    uint16_t& h = horizontal_[column & 1];
    if (column < 2) {
      uint16_t& v = vertical_[row & 1][column];
      v = static_cast<uint16_t>(v + diff);
      h = v;
    } else {
      h = static_cast<uint16_t>(h + diff);
    }
    return static_cast<int16_t>(h);
  }

 private:
  uint16_t vertical_[2][2];
  uint16_t horizontal_[2] = {};
};

// A curve entry for a decoded value; values past either end take the end entries, so
// highlights beyond the curve stay white.
uint16_t through_curve(const std::vector<uint16_t>& curve, int32_t value) {
  return curve[static_cast<size_t>(std::clamp<int32_t>(value, 0, int32_t(curve.size()) - 1))];
}

int32_t fixed_tree_difference(CodedBits& in, const uint16_t* table) {
  const int s = in.symbol(table);
  if (s == kNegativeFullScale) return -32768;
  if (s == 0) return 0;
  const int32_t u = static_cast<int32_t>(in.read(s));
  return u < (1 << (s - 1)) ? u - ((1 << s) - 1) : u;
}

int32_t compressed_difference(CodedBits& in, const uint16_t* table) {
  const int symbol = in.symbol(table);
  const int len = symbol & 15, shl = symbol >> 4;
  if (len <= shl) return 0;
  const int32_t b = static_cast<int32_t>(in.read(len - shl));
  int32_t diff = (((b << 1) + 1) << shl) >> 1;
  if ((diff & (1 << (len - 1))) == 0) diff -= (1 << len) - (shl == 0 ? 1 : 0);
  return diff;
}

// The curve of the compressed files and what it sets: its white level and the split row.
struct CompressedCurve {
  std::vector<uint16_t> curve;
  int32_t maximum = 0;
  uint64_t split_row = 0;
};

std::vector<uint16_t> identity_curve(uint32_t size) {
  std::vector<uint16_t> curve(size);
  for (uint32_t i = 0; i < size; ++i) curve[i] = static_cast<uint16_t>(i);
  return curve;
}

// Points given every `step` entries, joined by straight lines (integer arithmetic, rounding
// down by `divide`); entries past the last point hold its value.
std::vector<uint16_t> interpolated_curve(const std::vector<uint16_t>& points, uint32_t step,
                                         uint32_t entries) {
  std::vector<uint16_t> curve(entries);
  const uint64_t last = points.size() - 1;
  for (uint32_t j = 0; j < entries; ++j) {
    const uint64_t k = j / step, r = j % step;
    curve[j] = k >= last
                   ? points[last]
                   : static_cast<uint16_t>(((step - r) * points[k] + r * points[k + 1]) / step);
  }
  return curve;
}

std::optional<CompressedCurve> read_compressed_curve(_QVImageInfo* info, const NikonHeader& h,
                                                     uint32_t max) {
  CompressedCurve c;
  const uint32_t csize = h.csize;
  if (csize < 2) {
    c.curve = identity_curve(max);
    c.maximum = int32_t(max) - 1;
    return c;
  }
  if (h.ver0 == kSplitVer0 && (h.ver1 == kSplitVer1 || h.ver1 == kSplitQuarterVer1) &&
      max >= csize - 1) {
    const uint32_t m = h.ver1 == kSplitQuarterVer1 ? max / 4 : max;
    const uint32_t step = m / (csize - 1);
    // A step of 0 leaves no room between the points for the values given.
    if (step == 0) {
      info->error_code = status_code(kLoaderDataError);
      return std::nullopt;
    }
    const auto points = read_values(info, h.values, csize);
    const auto split = data_in_view(info, info->curve_offset + kSplitRowOffset, 2);
    if (!points || !split) return std::nullopt;
    c.curve = interpolated_curve(*points, step, m + 1);
    c.split_row = ByteReader(split->data(), 2, info->order).u16();
    c.maximum = int32_t(m) - 1;
    return c;
  }
  if (h.ver0 != kLosslessVer0 && csize == kSampledCurveSize) {
    const auto points = read_values(info, h.values, csize);
    if (!points) return std::nullopt;
    const bool fourteen = info->bits_per_sample == 14;
    const uint32_t step = fourteen ? 16 : 4;
    c.curve = interpolated_curve(*points, step, (csize - 1) * step + 1);
    c.maximum = fourteen ? 16383 : 4095;
    return c;
  }
  if (h.ver0 == kLosslessVer0 || csize > kLongestReadCurve) {
    c.curve = identity_curve(max);
    c.maximum = int32_t(max) - 1;
    return c;
  }
  const auto values = read_values(info, h.values, csize);
  if (!values) return std::nullopt;
  c.curve = *values;
  c.maximum = int32_t(c.curve.back()) - 1;
  return c;
}

void set_black(_QVImageInfo* info, const std::vector<uint16_t>& curve) {
  info->levels.black = info->nikon.nikon_black != 0 ? info->nikon.nikon_black : curve[0];
}

void finish_stream(_QVImageInfo* info, const CodedBits& in) {
  if (in.overrun()) loader_data_error(info);
}

}  // namespace

void load_nikon_fixed_tree_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const bool direct = f.width == f.raw_width && f.left_margin == 0;
  const uint64_t columns = direct ? f.width : f.raw_width;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const std::optional<NikonHeader> h = read_header(info);
  if (!h) return;
  // A curve without entries maps nothing.
  if (h->csize == 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const auto curve = read_values(info, h->values, h->csize);
  if (!curve) return;
  info->levels.maximum = curve->back();
  set_black(info, *curve);
  const HeapArray<uint16_t> table = lookup_table(info, kFixedTreeTable);
  if (!table) return;
  std::optional<CodedBits> in = coded_data(info);
  if (!in) return;
  Predictors pred(h->vpred);
  for (uint64_t y = 0; y < f.height; ++y) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(y);
    for (uint64_t c = 0; c < columns; ++c) {
      const int16_t v = pred.next(y, c, fixed_tree_difference(*in, table.get()));
      const uint64_t x = c - f.left_margin;
      if (c >= f.left_margin && x < f.width) out[x] = through_curve(*curve, uint16_t(v));
    }
  }
  finish_stream(info, *in);
}

void load_nikon_compressed_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const uint16_t bits = info->bits_per_sample;
  // Samples deeper than 14 bits (or of no depth) are not coded this way.
  if (bits == 0 || bits > 14) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  // Stored rows at the image's stride: a row wider than the image runs into the next one.
  const std::optional<PlaneView> plane =
      cfa_plane(info, f.raw_height, f.raw_width, f.width, RowOverlap::kLaterRowsWin);
  if (!plane) return;
  const std::optional<NikonHeader> h = read_header(info);
  if (!h) return;
  const uint32_t max = uint32_t{1} << bits;
  const std::optional<CompressedCurve> c = read_compressed_curve(info, *h, max);
  if (!c) return;
  info->levels.maximum = c->maximum;
  set_black(info, c->curve);
  const size_t first = (h->ver0 == kLosslessVer0 ? kLosslessTableStep : 0) +
                       (bits == 14 ? kFourteenBitTableStep : 0);
  HeapArray<uint16_t> table = lookup_table(info, first);
  if (!table) return;
  std::optional<CodedBits> in = coded_data(info);
  if (!in) return;
  Predictors pred(h->vpred);
  for (uint64_t row = 0; row < f.raw_height; ++row) {
    if (loader_cancelled(info)) return;
    if (c->split_row != 0 && row == c->split_row) {
      table = lookup_table(info, first + 1);
      if (!table) return;
    }
    const std::span<uint16_t> out = plane->row(row);
    for (uint64_t col = 0; col < f.raw_width; ++col) {
      out[col] =
          through_curve(c->curve, pred.next(row, col, compressed_difference(*in, table.get())));
    }
  }
  finish_stream(info, *in);
}
