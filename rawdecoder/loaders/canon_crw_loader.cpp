#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/decode_tree.h"
#include "platform/codec/jpeg_bit_reader.h"
#include "rawdecoder/loaders/canon_crw_decode_tables.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/flat_huffman_table.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// The container's part of the file; the coded data (or the low bits) follow.
constexpr int64_t kCodedDataStart = 540;
// Low bits start here for row 0, one byte per four samples.
constexpr int64_t kLowBitsStart = 26;
// The low-bit test looks at the file's first bytes only.
constexpr uint64_t kLowBitProbeBytes = 16384;
constexpr uint64_t kCrwBandRows = 8;
constexpr uint64_t kLeastBitsPerBlock = 2;
constexpr uint64_t kBlockSamples = 64;
constexpr int32_t kRowStartLevel = 512;
constexpr int32_t kFillerSymbol = 0xFF;
// One body stores its darkest high parts two levels low.
constexpr uint64_t kLowOffsetWidth = 2672;
constexpr uint16_t kLowOffsetBelow = 128;

// The coded data are stuffed (0xFF is followed by 0x00), so a 0xFF followed by anything else
// in the first bytes means low bits come first. No 0xFF at all also means low bits.
bool has_low_bits(std::span<const uint8_t> file) {
  const uint64_t end = std::min<uint64_t>(file.size(), kLowBitProbeBytes);
  bool low_bits = true;
  for (uint64_t at = kCodedDataStart; at + 1 < end; ++at) {
    if (file[at] != 0xFF) continue;
    if (file[at + 1] != 0) return true;
    low_bits = false;
  }
  return low_bits;
}

// Each code set as trees and as flat tables of the same canonical codes: a symbol is one
// look-up in the table, and only a bit pattern that no code of the table starts (the table's
// entry is empty) walks the tree, which then reads as it always has.
struct CodeTrees {
  DecodeTreePool pool;
  DecodeTreePool::Root first = DecodeTreePool::kFirstNode;
  DecodeTreePool::Root other = DecodeTreePool::kFirstNode;
  HeapArray<uint16_t> first_flat;
  HeapArray<uint16_t> other_flat;
};

class BlockDecoder {
 public:
  BlockDecoder(const CodeTrees& trees, std::span<const uint8_t> data, uint64_t raw_width)
      : trees_(trees), bits_(data), raw_width_(raw_width) {}

  // Decodes the next 64 samples into `out`.
  void decode(std::span<uint16_t> out) {
    std::array<int32_t, kBlockSamples> coefficient{};
    DecodeTreePool::Root tree = trees_.first;
    const uint16_t* flat = trees_.first_flat.get();
    for (uint64_t i = 0; i < kBlockSamples; ++i) {
      const int32_t symbol = next_symbol(tree, flat);
      tree = trees_.other;
      flat = trees_.other_flat.get();
      if (symbol == 0 && i > 0) break;
      if (symbol == kFillerSymbol) continue;
      i += uint32_t(symbol) >> 4;
      const int bits = symbol & 15;
      if (bits == 0) continue;
      const uint32_t value = bits_.read(bits);
      if (i >= kBlockSamples) break;
      const bool positive = (value >> (bits - 1)) != 0;
      coefficient[i] = positive ? int32_t(value) : int32_t(value) - ((int32_t{1} << bits) - 1);
    }
    dc_ += coefficient[0];
    coefficient[0] = dc_;
    // The block's samples where a stored row starts, found without a division per sample.
    uint64_t row_start = (raw_width_ - kBlockSamples * block_ % raw_width_) % raw_width_;
    for (uint64_t j = 0; j < kBlockSamples; ++j) {
      if (j == row_start) {
        base_[0] = base_[1] = kRowStartLevel;
        row_start += raw_width_;
      }
      base_[j & 1] += coefficient[j];
      out[j] = static_cast<uint16_t>(base_[j & 1]);
    }
    ++block_;
  }

  bool past_end() const { return bits_.past_end(); }

 private:
  // The flat table's entry 0 is its longest code length; each entry after it holds the length
  // and symbol of the code that starts that many bits, or 0 when none does.
  int32_t next_symbol(DecodeTreePool::Root tree, const uint16_t* flat) {
    const uint16_t entry = flat[1 + bits_.peek(flat[0])];
    const int length = entry >> 8;
    if (length == 0) return trees_.pool.walk(tree, bits_);
    bits_.read(length);
    return entry & 0xFF;
  }

  const CodeTrees& trees_;
  JpegBitReader bits_;
  uint64_t raw_width_;
  int32_t dc_ = 0;
  uint64_t block_ = 0;
  std::array<int32_t, 2> base_{};
};

bool build_trees(int32_t set, CodeTrees* trees) {
  if (set < 0 || set >= kCrwDecodeTableSets) return false;
  return trees->pool.build(crw_first_symbol_table(set), &trees->first) >= 0 &&
         trees->pool.build(crw_other_symbol_table(set), &trees->other) >= 0;
}

bool build_flat_tables(int32_t set, CodeTrees* trees) {
  trees->first_flat = make_huffman_table(crw_first_symbol_table(set));
  trees->other_flat = make_huffman_table(crw_other_symbol_table(set));
  return trees->first_flat && trees->other_flat;
}

void add_low_bits(std::span<uint16_t> band, std::span<const uint8_t> low, uint64_t raw_width) {
  for (uint64_t j = 0; j < low.size(); ++j) {
    for (uint64_t q = 0; q < 4; ++q) {
      uint16_t& sample = band[4 * j + q];
      const uint16_t high = sample;
      sample = static_cast<uint16_t>(high << 2 | ((low[j] >> (2 * q)) & 3));
      if (raw_width == kLowOffsetWidth && high < kLowOffsetBelow) sample += 2;
    }
  }
}

}  // namespace

bool crw_file_can_hold_frame(const _QVImageInfo* info) {
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0) return false;
  const uint64_t blocks =
      uint64_t(info->geometry.raw_width) * uint64_t(info->geometry.raw_height) / kBlockSamples;
  return info->file_bytes_size >= uint64_t(kCodedDataStart) + blocks * kLeastBitsPerBlock / 8;
}

void load_canon_crw_raw(_QVImageInfo* info) {
  if (!crw_file_can_hold_frame(info)) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  RowFrame frame;
  if (!read_cropped_frame(info, &frame)) return;
  if (frame.raw_width == 0 || frame.raw_width % kCrwBandRows != 0 ||
      frame.top_margin + frame.height > frame.raw_height ||
      frame.left_margin + frame.width > frame.raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  CodeTrees trees;
  if (!build_trees(info->canon.canon_crw_table, &trees)) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  if (!build_flat_tables(info->canon.canon_crw_table, &trees)) {
    info->error_code = status_code(kStatusOutOfMemory);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, frame.height, frame.width, frame.width);
  if (!plane) return;
  const std::span<const uint8_t> file(info->file_bytes, info->file_bytes_size);
  const bool low_bits = has_low_bits(file);
  const uint64_t low_bit_bytes = low_bits ? frame.raw_height * frame.raw_width / 4 : 0;
  const uint64_t band_samples = kCrwBandRows * frame.raw_width;
  // Every band reads its low bits, the last band's too.
  const uint64_t bands = (frame.raw_height + kCrwBandRows - 1) / kCrwBandRows;
  const uint64_t low_bits_end = bands == 0 ? 0 : kLowBitsStart + (bands - 1) * band_samples / 4 +
                                                     band_samples / 4;
  if (low_bits && !data_in_view(info, 0, low_bits_end)) return;
  const auto coded = data_in_view(info, kCodedDataStart + int64_t(low_bit_bytes), 1);
  if (!coded) return;
  if (!low_bits) info->levels.maximum = kCrwTenBitMaximum;

  BlockDecoder decoder(trees, *coded, frame.raw_width);
  std::vector<uint16_t> band(band_samples);
  uint64_t black_sum = 0, black_count = 0;
  for (uint64_t band_row = 0; band_row < frame.raw_height; band_row += kCrwBandRows) {
    if (loader_cancelled(info)) break;
    for (uint64_t block = 0; block < band_samples / kBlockSamples; ++block) {
      decoder.decode(std::span(band).subspan(block * kBlockSamples, kBlockSamples));
    }
    if (low_bits) {
      const uint64_t at = kLowBitsStart + band_row * frame.raw_width / 4;
      add_low_bits(band, file.subspan(at, band_samples / 4), frame.raw_width);
    }
    for (uint64_t t = 0; t < kCrwBandRows && band_row + t < frame.raw_height; ++t) {
      const uint64_t stored_row = band_row + t;
      if (stored_row < frame.top_margin || stored_row - frame.top_margin >= frame.height) continue;
      const std::span<const uint16_t> row =
          std::span(band).subspan(t * frame.raw_width, frame.raw_width);
      std::ranges::copy(row.subspan(frame.left_margin, frame.width),
                        plane->row(stored_row - frame.top_margin).begin());
      for (uint64_t x = 0; x < frame.raw_width; ++x) {
        if (x >= frame.left_margin && x - frame.left_margin < frame.width) continue;
        black_sum += row[x];
        ++black_count;
      }
    }
  }
  if (decoder.past_end()) loader_data_error(info);
  // The masked columns' mean, rounded to the nearest level: truncating would set black low by
  // up to a whole level.
  if (black_count != 0)
    info->levels.black = static_cast<int32_t>((black_sum + black_count / 2) / black_count);
}
