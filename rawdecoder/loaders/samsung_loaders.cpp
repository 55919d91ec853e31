#include "rawdecoder/loaders/samsung_loaders.h"

#include <array>
#include <optional>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/samsung_word_bits.h"

namespace {

// The version 2 code: (code length, difference length) in code order, canonical codes.
constexpr int kV2LookupBits = 10;
constexpr std::array<std::array<uint8_t, 2>, 14> kV2Codes = {{{3, 4},
                                                              {3, 7},
                                                              {2, 6},
                                                              {2, 5},
                                                              {4, 3},
                                                              {6, 0},
                                                              {7, 9},
                                                              {8, 10},
                                                              {9, 11},
                                                              {10, 12},
                                                              {10, 13},
                                                              {5, 1},
                                                              {4, 8},
                                                              {4, 2}}};

// Version 3 header.
constexpr uint32_t kSelectorVersion = 0x5633;
constexpr uint32_t kHeaderDecoderSelector = 11;
constexpr uint64_t kRowAlignment = 16;
constexpr uint64_t kOptionByteAt = 9;
constexpr uint64_t kInitialValueAt = 12;
constexpr uint64_t kOptionHeaderBytes = 14;
constexpr int kBlock = 16;
constexpr uint32_t kCarryMotion = 7;  // a block that continues the row from its left
// Option bits of the option-byte decoder.
constexpr uint8_t kOptLengthsEveryBlock = 1;
constexpr uint8_t kOptTwoModes = 2;
constexpr uint8_t kOptNoMagnitude = 4;
constexpr uint64_t kMagnitudeSpan = 64;

// The plane of raw_width x raw_height samples at the stride `width`.
std::optional<PlaneView> samsung_plane(_QVImageInfo* info, RowFrame* f) {
  if (!read_row_frame(info, f)) return std::nullopt;
  return cfa_plane(info, f->raw_height, f->raw_width, f->width);
}

int32_t sign_extended(uint32_t v, int n) {
  return n == 0 ? 0 : (v & (1u << (n - 1))) ? int32_t(v) - (1 << n) : int32_t(v);
}

// The sample at (row, column) of the plane when it exists; otherwise a data error and 0.
uint16_t reference(_QVImageInfo* info, const PlaneView& plane, int64_t row, int64_t column) {
  if (row < 0 || column < 0 || uint64_t(row) >= plane.height() ||
      uint64_t(column) >= plane.width()) {
    loader_data_error(info);
    return 0;
  }
  return plane.row(uint64_t(row))[uint64_t(column)];
}

// --- version 2 ---

std::array<uint16_t, 1u << kV2LookupBits> v2_lookup() {
  std::array<uint16_t, 1u << kV2LookupBits> lookup{};
  uint32_t next = 0;
  for (const auto& [code_length, difference_length] : kV2Codes) {
    const uint32_t span = 1u << (kV2LookupBits - code_length);
    for (uint32_t j = 0; j < span; ++j) {
      lookup[next + j] = static_cast<uint16_t>(code_length << 8 | difference_length);
    }
    next += span;
  }
  return lookup;
}

}  // namespace

void load_samsung_v2_raw(_QVImageInfo* info) {
  RowFrame f;
  const std::optional<PlaneView> plane = samsung_plane(info, &f);
  if (!plane) return;
  const auto data = data_in_view(info, info->data_offset, 0);
  if (!data) return;
  static const std::array<uint16_t, 1u << kV2LookupBits> kLookup = v2_lookup();
  BitReader bits(*data);
  const uint64_t limit = uint64_t{data->size()} * 8;
  uint64_t consumed = 0;
  uint16_t vertical[2][2] = {};
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    uint16_t horizontal[2] = {};
    const std::span<uint16_t> row = plane->row(r);
    for (uint64_t c = 0; c < row.size(); ++c) {
      const uint16_t entry = kLookup[bits.peek(kV2LookupBits)];
      const int code_length = entry >> 8, n = entry & 0xFF;
      bits.read(code_length);
      consumed += uint64_t(code_length + n);
      if (consumed > limit) loader_data_error(info);
      const uint32_t v = bits.read(n);
      const int32_t diff = n == 0                  ? 0
                           : (v & (1u << (n - 1))) ? int32_t(v)
                                                   : int32_t(v) - ((1 << n) - 1);
      uint16_t& h = horizontal[c & 1];
      if (c < 2) {
        uint16_t& v0 = vertical[r & 1][c];
        v0 = static_cast<uint16_t>(v0 + diff);
        h = v0;
      } else {
        h = static_cast<uint16_t>(h + diff);
      }
      row[c] = h;
      if (info->bits_per_sample < 16 && (h >> info->bits_per_sample) != 0) {
        loader_data_error(info);
        break;
      }
    }
  }
}

namespace {

// --- version 3 ---

struct V3Header {
  uint32_t version = 0;
  uint32_t depth = 0;
  uint32_t selector = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t initial = 0;
};

V3Header read_v3_header(SamsungWordBits& bits) {
  V3Header h;
  h.version = bits.read(16);
  bits.read(4);
  h.depth = bits.read(4);
  if (h.version >= kSelectorVersion) {
    bits.read(4);
    h.selector = bits.read(4);
  }
  h.width = bits.read(16);
  h.height = bits.read(16);
  bits.skip(h.version >= kSelectorVersion ? 48 : 56);
  bits.read(2);
  h.initial = static_cast<uint16_t>(bits.read(14));
  return h;
}

// Next row start: the first multiple of 16 bytes from the data's start.
void align_row(SamsungWordBits& bits) {
  bits.seek((bits.position() + kRowAlignment - 1) / kRowAlignment * kRowAlignment);
}

constexpr int32_t kSlides[7] = {-4, -2, -2, 0, 0, 2, 4};

void header_decoder_row(_QVImageInfo* info, const PlaneView& plane, uint64_t r,
                        SamsungWordBits& bits, const V3Header& h, uint32_t bound) {
  const std::span<uint16_t> row = plane.row(r);
  uint32_t motion = kCarryMotion;
  int32_t history[3][2];
  for (auto& colour : history) colour[0] = colour[1] = r < 2 ? 7 : 4;
  const bool odd = (r & 1) != 0;
  for (uint64_t j = 0; j < h.width; j += kBlock) {
    if (bits.read(1) == 0) motion = bits.read(3);
    uint16_t block[kBlock];
    if (motion == kCarryMotion) {
      for (int i = 0; i < kBlock; ++i) block[i] = j == 0 ? h.initial : row[j - 2 + (i & 1)];
    } else {
      if (r < 2) return loader_data_error(info);
      const int64_t slide = kSlides[motion];
      for (int i = 0; i < kBlock; ++i) {
        const bool even_i = (i & 1) == 0;
        const int64_t above = odd == even_i ? 2 : 1;
        const int64_t column =
            int64_t(j) + i + slide + (odd ? (even_i ? 0 : -1) : (even_i ? 1 : 0));
        const uint16_t a = reference(info, plane, int64_t(r) - above, column);
        block[i] = motion == 2 || motion == 4
                       ? static_cast<uint16_t>(
                             (a + reference(info, plane, int64_t(r) - above, column + 2) + 1) >> 1)
                       : a;
      }
    }
    uint32_t codes[4];
    for (uint32_t& code : codes) code = bits.read(2);
    uint32_t lengths[4] = {};
    for (int k = 0; k < 4; ++k) {
      const int colour = odd ? (k < 2 ? 0 : 1) : (k < 2 ? 2 : 0);
      int32_t* hist = history[colour];
      const int32_t length = codes[k] == 0   ? hist[0]
                             : codes[k] == 1 ? hist[0] + 1
                             : codes[k] == 2 ? hist[0] - 1
                                             : int32_t(bits.read(4));
      hist[0] = hist[1];
      hist[1] = length;
      if (uint32_t(length) > bound) {
        loader_data_error(info);
        break;
      }
      lengths[k] = uint32_t(length);
    }
    for (int i = 0; i < kBlock; ++i) {
      const int n = int(lengths[i / 4]);
      const int position = ((i & 7) * 2) + (odd ? 1 - (i >> 3) : (i >> 3));
      block[position] = static_cast<uint16_t>(block[position] + sign_extended(bits.read(n), n));
    }
    for (uint64_t i = 0; i < kBlock && j + i < row.size(); ++i) row[j + i] = block[i];
  }
}

void header_decoder(_QVImageInfo* info, const PlaneView& plane, SamsungWordBits& bits,
                    const V3Header& h, uint32_t bound) {
  if (h.width != plane.width() || h.height != plane.height()) return loader_data_error(info);
  for (uint64_t r = 0; r < h.height; ++r) {
    if (loader_cancelled(info)) return;
    align_row(bits);
    bits.reset();
    header_decoder_row(info, plane, r, bits, h, bound);
    if (bits.overrun()) return loader_data_error(info);
  }
}

// The option-byte decoder's lengths carry from block to block and row to row.
struct OptionState {
  uint8_t opt = 0;
  uint16_t initial = 0;
  uint32_t lengths[4] = {};
};

constexpr int32_t kModeOffsets[2][7] = {{0, 2, 2, 4, 4, 6, 8}, {0, 2, 4, 4, 6, 6, 8}};

void option_decoder_row(_QVImageInfo* info, const PlaneView& plane, uint64_t r,
                        SamsungWordBits& bits, OptionState& s) {
  const std::span<uint16_t> row = plane.row(r);
  int32_t magnitude = 0;
  uint32_t mode = kCarryMotion;
  int32_t history[3][2];
  for (auto& colour : history) colour[0] = colour[1] = r < 2 ? 7 : 4;
  const uint64_t parity = r & 1;
  // The reference rows: P[parity] is row r - 1 shifted by 1 - 2 parity, the other row r - 2.
  const auto reference_row = [&](uint64_t which, int64_t column) {
    return which == parity
               ? reference(info, plane, int64_t(r) - 1, column + 1 - 2 * int64_t(parity))
               : reference(info, plane, int64_t(r) - 2, column);
  };
  for (uint64_t t = 0; t + kBlock - 1 < row.size(); t += kBlock) {
    if ((s.opt & kOptNoMagnitude) == 0 && t % kMagnitudeSpan == 0) {
      const uint32_t i = bits.read(2);
      magnitude = i == 3 ? int32_t(bits.read(12)) : magnitude + (i == 1 ? -2 : i == 2 ? 2 : 0);
    }
    if (s.opt & kOptTwoModes) {
      mode = kCarryMotion - 4 * bits.read(1);
    } else if (bits.read(1) == 0) {
      mode = bits.read(3);
    }
    if ((s.opt & kOptLengthsEveryBlock) || bits.read(1) == 0) {
      uint32_t codes[4];
      for (uint32_t& code : codes) code = bits.read(2);
      for (int c = 0; c < 4; ++c) {
        int32_t* hist = history[((parity << 1) | (c & 1)) % 3];
        const int32_t length = codes[c] == 0   ? hist[0]
                               : codes[c] == 1 ? hist[0] + 1
                               : codes[c] == 2 ? hist[0] - 1
                                               : int32_t(bits.read(4));
        s.lengths[c] = uint32_t(length);
        hist[0] = hist[1];
        hist[1] = length;
      }
    }
    for (uint64_t c = 0; c < kBlock; ++c) {
      const uint64_t column = t + ((((c & 7) << 1) ^ (c >> 3) ^ parity));
      int32_t prediction;
      if (mode == kCarryMotion || r < 2) {
        prediction = t > 0 ? row[t - 2 + (column & 1)] : s.initial;
      } else {
        const int64_t base = int64_t(column) - 4;
        prediction = (reference_row(column & 1, base + kModeOffsets[0][mode]) +
                      reference_row(column & 1, base + kModeOffsets[1][mode]) + 1) >>
                     1;
      }
      const uint32_t n = s.lengths[c >> 2];
      if (n > 16) {
        loader_data_error(info);
        row[column] = static_cast<uint16_t>(prediction);
        continue;
      }
      const int32_t diff =
          sign_extended(bits.read(int(n)), int(n)) * (2 * magnitude + 1) + magnitude;
      row[column] = static_cast<uint16_t>(prediction + diff);
    }
  }
}

void option_decoder(_QVImageInfo* info, const PlaneView& plane, SamsungWordBits& bits,
                    std::span<const uint8_t> data) {
  OptionState s;
  s.opt = data[kOptionByteAt];
  s.initial = static_cast<uint16_t>(data[kInitialValueAt] | data[kInitialValueAt + 1] << 8);
  bits.seek(kOptionHeaderBytes);
  for (uint64_t r = 0; r < plane.height(); ++r) {
    if (loader_cancelled(info)) return;
    align_row(bits);
    bits.reset();
    option_decoder_row(info, plane, r, bits, s);
    if (bits.overrun()) return loader_data_error(info);
  }
}

}  // namespace

void load_samsung_v3_raw(_QVImageInfo* info) {
  RowFrame f;
  const std::optional<PlaneView> plane = samsung_plane(info, &f);
  if (!plane) return;
  const auto data = data_in_view(info, info->data_offset, kRowAlignment);
  if (!data) return;
  SamsungWordBits bits(*data);
  const V3Header h = read_v3_header(bits);
  if (h.version < kSelectorVersion) return header_decoder(info, *plane, bits, h, h.depth + 1);
  if (h.selector == kHeaderDecoderSelector) {
    return header_decoder(info, *plane, bits, h, h.depth + 2);
  }
  option_decoder(info, *plane, bits, *data);
}

namespace {

// --- version 1 ---

constexpr int32_t kV1FirstRowsLength = 7;
constexpr int32_t kV1Length = 4;
constexpr int32_t kV1ResetLength = -1;  // drops the bits held; the difference is 0
constexpr int32_t kV1MaxLength = 16;    // samples are 16-bit: longer differences mean nothing
constexpr uint16_t kV1RowStart = 128;
constexpr uint64_t kV1RowOffsetBytes = 4;

enum class V1LengthOp : uint32_t { kKeep, kLonger, kShorter, kGiven };

// One row of blocks of 16: a direction bit, four length changes, then the differences of the
// even positions and of the odd ones. Positions past the row's end are decoded and dropped.
void v1_row(_QVImageInfo* info, const PlaneView& plane, uint64_t r, SamsungWordBits& bits) {
  const std::span<uint16_t> row = plane.row(r);
  int32_t lengths[4];
  for (int32_t& length : lengths) length = r < 2 ? kV1FirstRowsLength : kV1Length;
  for (uint64_t c = 0; c < row.size(); c += kBlock) {
    const bool from_above = bits.read(1) != 0;
    V1LengthOp ops[4];
    for (V1LengthOp& op : ops) op = V1LengthOp(bits.read(2));
    for (int k = 0; k < 4; ++k) {
      switch (ops[k]) {
        case V1LengthOp::kGiven: lengths[k] = int32_t(bits.read(4)); break;
        case V1LengthOp::kShorter: --lengths[k]; break;
        case V1LengthOp::kLonger: ++lengths[k]; break;
        case V1LengthOp::kKeep: break;
      }
    }
    for (int i = 0; i < kBlock; ++i) {
      const uint64_t p = i < kBlock / 2 ? 2 * uint64_t(i) : 2 * uint64_t(i - kBlock / 2) + 1;
      const int32_t n = lengths[((p & 1) << 1) | (p >> 3)];
      int32_t diff = 0;
      if (n == kV1ResetLength) {
        bits.reset();
      } else if (n < kV1ResetLength || n > kV1MaxLength) {
        return loader_data_error(info);
      } else {
        diff = sign_extended(bits.read(n), n);
      }
      const uint64_t column = c + p;
      if (column >= row.size()) continue;
      const int32_t prediction =
          from_above ? reference(info, plane, int64_t(r) - ((p & 1) ? 2 : 1), int64_t(column))
          : c > 0    ? row[c - 2 + (p & 1)]
                     : kV1RowStart;
      row[column] = static_cast<uint16_t>(prediction + diff);
    }
  }
}

}  // namespace

void load_samsung_v1_raw(_QVImageInfo* info) {
  // The loader comes with its row table; without one nothing can be decoded.
  if (info->strip_offsets == nullptr || info->strip_count < 1) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  RowFrame f;
  const std::optional<PlaneView> plane = samsung_plane(info, &f);
  if (!plane) return;
  const auto table =
      data_in_view(info, info->strip_offsets[0], f.raw_height * kV1RowOffsetBytes);
  if (!table) return;
  const auto data = data_in_view(info, info->data_offset, 0);
  if (!data) return;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    const uint64_t start = load_u32(table->data() + r * kV1RowOffsetBytes, kByteOrderIntel);
    if (start > data->size()) return loader_data_error(info);
    SamsungWordBits bits(data->subspan(start));
    v1_row(info, *plane, r, bits);
    if (bits.overrun()) return loader_data_error(info);
  }
}
