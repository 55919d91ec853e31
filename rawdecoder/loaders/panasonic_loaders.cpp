#include "rawdecoder/loaders/panasonic_loaders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr uint64_t kBlockBytes = 16384;
constexpr uint32_t kBitPositionMask = 0x1FFFF;  // the bits of one block
constexpr uint32_t kByteIndexSwap = 0x3FF0;
constexpr uint64_t kPackedUnit = 16;
constexpr uint64_t kFormat6GroupSamples = 11;
constexpr int kClassicGroup = 14;

// The file's data as a run of blocks, each stored with its two parts swapped at `shift`.
class PanasonicBlocks {
 public:
  PanasonicBlocks(std::span<const uint8_t> data, uint32_t shift)
      : data_(data), shift_(std::min<uint64_t>(shift, kBlockBytes)), block_(kBlockBytes) {}

  // The next block into the buffer; false when the file does not hold it whole.
  bool refill() {
    if (data_.size() - std::min<uint64_t>(data_.size(), next_) < kBlockBytes) {
      short_ = true;
      return false;
    }
    const uint8_t* src = data_.data() + next_;
    std::memcpy(block_.data() + shift_, src, kBlockBytes - shift_);
    std::memcpy(block_.data(), src + kBlockBytes - shift_, shift_);
    next_ += kBlockBytes;
    return true;
  }

  // The next n bits (at most 16), taken from the block's end down.
  uint32_t bits(int n) {
    if (bit_position_ == 0) refill();
    bit_position_ = (bit_position_ - uint32_t(n)) & kBitPositionMask;
    const uint32_t k = (bit_position_ >> 3) ^ kByteIndexSwap;
    const uint32_t high = k + 1 < kBlockBytes ? uint32_t{block_[k + 1]} << 8 : 0;
    const uint32_t value = block_[k] | high;
    return (value >> (bit_position_ & 7)) & ((1u << n) - 1);
  }

  // The next 16 bytes, in file order within the block.
  const uint8_t* unit() {
    if (byte_position_ == 0) refill();
    const uint8_t* bytes = block_.data() + byte_position_;
    byte_position_ = (byte_position_ + kPackedUnit) % kBlockBytes;
    return bytes;
  }

  bool short_read() const { return short_; }

 private:
  std::span<const uint8_t> data_;
  uint64_t shift_;
  std::vector<uint8_t> block_;
  uint64_t next_ = 0;
  uint32_t bit_position_ = 0;
  uint64_t byte_position_ = 0;
  bool short_ = false;
};

std::optional<PanasonicBlocks> blocks_at(_QVImageInfo* info, int64_t offset, uint32_t shift) {
  const auto data = file_bytes_from(info, offset);
  if (!data) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  return PanasonicBlocks(*data, shift);
}

// A load that ran past the file's blocks is a data error, never a partly zero image.
void finish(_QVImageInfo* info, const PanasonicBlocks& in) {
  if (in.short_read()) info->error_code = status_code(kLoaderDataError);
}

struct ClassicParity {
  int32_t predictor = 0;
  uint32_t nonzero = 0;
};

void decode_classic_row(PanasonicBlocks& in, std::span<uint16_t> out) {
  ClassicParity parity[2];
  int sh = 0;
  for (uint64_t col = 0; col < out.size(); ++col) {
    const int i = static_cast<int>(col % kClassicGroup);
    if (i == 0) parity[0] = parity[1] = ClassicParity{};
    if (i % 3 == 2) sh = 4 >> (3 - static_cast<int>(in.bits(2)));
    ClassicParity& p = parity[i & 1];
    if (p.nonzero != 0) {
      const int32_t j = static_cast<int32_t>(in.bits(8));
      if (j != 0) {
        const int32_t e = p.predictor - (128 << sh);
        p.predictor = (j << sh) + (e < 0 || sh == 4 ? e & ((1 << sh) - 1) : e);
      }
    } else {
      p.nonzero = in.bits(8);
      if (p.nonzero != 0) {
        p.predictor = static_cast<int32_t>(p.nonzero << 4 | in.bits(4));
      } else if (i > 11) {
        p.predictor = static_cast<int32_t>(in.bits(4));
      }
    }
    out[col] = static_cast<uint16_t>(p.predictor);
  }
}

using UnpackUnit = void (*)(const uint8_t* b, uint16_t* s);

void unpack_14(const uint8_t* b, uint16_t* s) {
  s[0] = uint16_t(b[0] | (b[1] & 0x3F) << 8);
  s[1] = uint16_t(b[1] >> 6 | b[2] << 2 | (b[3] & 0x0F) << 10);
  s[2] = uint16_t(b[3] >> 4 | b[4] << 4 | (b[5] & 0x03) << 12);
  s[3] = uint16_t(b[5] >> 2 | b[6] << 6);
  s[4] = uint16_t(b[7] | (b[8] & 0x3F) << 8);
  s[5] = uint16_t(b[8] >> 6 | b[9] << 2 | (b[10] & 0x0F) << 10);
  s[6] = uint16_t(b[10] >> 4 | b[11] << 4 | (b[12] & 0x03) << 12);
  s[7] = uint16_t(b[12] >> 2 | b[13] << 6);
  s[8] = uint16_t(b[14] | (b[15] & 0x3F) << 8);
}

void unpack_12(const uint8_t* b, uint16_t* s) {
  for (int pair = 0; pair < 5; ++pair) {
    const uint8_t* p = b + 3 * pair;
    s[2 * pair] = uint16_t(p[0] | (p[1] & 0x0F) << 8);
    s[2 * pair + 1] = uint16_t(p[1] >> 4 | p[2] << 4);
  }
}

void load_packed(_QVImageInfo* info, UnpackUnit unpack, uint64_t samples_per_unit) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!plane) return;
  std::optional<PanasonicBlocks> in =
      blocks_at(info, info->data_offset, info->panasonic.pana_shift);
  if (!in) return;
  uint16_t samples[kPackedUnit] = {};
  for (uint64_t row = 0; row < f.raw_height; ++row) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(row);
    for (uint64_t col = 0; col < f.raw_width; col += samples_per_unit) {
      unpack(in->unit(), samples);
      const uint64_t take = std::min(samples_per_unit, f.raw_width - col);
      std::copy_n(samples, take, out.begin() + static_cast<std::ptrdiff_t>(col));
    }
    if (in->short_read()) break;
  }
  finish(info, *in);
}

// One triple of format 6: a 2-bit selector and three 10-bit values, each member built on the
// sample two places before it.
void decode_triple(PanasonicBlocks& in, uint16_t* s, int first) {
  const uint32_t k = in.bits(2);
  for (int m = 0; m < 3; ++m) {
    const int32_t v = static_cast<int32_t>(in.bits(10));
    const int32_t base = s[first + m - 2];
    if (k == 3) {
      s[first + m] = static_cast<uint16_t>((base & 63) + 16 * v);
      continue;
    }
    const int32_t offset = 512 << k;
    const int32_t mask = (1 << (k + 2)) - 1;
    int32_t r = base - offset;
    if (r < 0) r &= mask;
    s[first + m] = static_cast<uint16_t>(r + (v << k));
  }
}

}  // namespace

void load_panasonic_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane =
      cfa_plane(info, f.raw_height, f.raw_width, f.width, RowOverlap::kLaterRowsWin);
  if (!plane) return;
  std::optional<PanasonicBlocks> in =
      blocks_at(info, info->data_offset, info->panasonic.pana_shift);
  if (!in) return;
  for (uint64_t row = 0; row < f.raw_height && !in->short_read(); ++row) {
    if (loader_cancelled(info)) return;
    decode_classic_row(*in, plane->row(row));
  }
  finish(info, *in);
}

void load_panasonic_packed14_raw(_QVImageInfo* info) { load_packed(info, unpack_14, 9); }

void load_panasonic_packed12_raw(_QVImageInfo* info) { load_packed(info, unpack_12, 10); }

void load_panasonic_format6_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!plane || f.raw_width == 0) return;
  std::optional<PanasonicBlocks> in = blocks_at(info, info->panasonic.pana_rw2_offset, 0);
  if (!in) return;
  uint64_t row = 0, col = 0;
  uint16_t s[kFormat6GroupSamples];
  while (row < f.raw_height && !in->short_read()) {
    if (loader_cancelled(info)) return;
    for (int m = 0; m < 2; ++m) {
      const uint32_t high = in->bits(8);
      s[m] = static_cast<uint16_t>(high << 6 | in->bits(6));
    }
    for (int first = 2; first < 11; first += 3) decode_triple(*in, s, first);
    in->bits(4);
    for (uint16_t sample : s) {
      if (row == f.raw_height) break;
      plane->row(row)[col] = sample;
      if (++col == f.raw_width) col = 0, ++row;
    }
  }
  finish(info, *in);
}
