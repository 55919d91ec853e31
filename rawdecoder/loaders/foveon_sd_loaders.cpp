#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/foveon_bad_pixels.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr int kSymbols = 1024;
constexpr uint64_t kCodesOffset = 2 * kSymbols;
constexpr uint64_t kStreamOffset = kFoveonSdTableBytes;
static_assert(kStreamOffset == kCodesOffset + 4 * kSymbols);
constexpr size_t kPoolNodes = 2048;
constexpr uint32_t kMaxCodeLength = 26;
constexpr int kLengthShift = 27;
constexpr uint32_t kCodeBitsMask = (1u << kLengthShift) - 1;
constexpr int32_t kSd9Maximum = 32760;
constexpr float kSd9BaseExposure = 2.0f;

enum class Generation { kSd9, kSd14 };

// The decode tree of a table of codes, each a length in bits 27 to 31 over its bits; a node's
// symbol is the index of its code in the table. Grown breadth by breadth from the empty code
// until every branch ends in a code or is 26 bits long, in a pool of 2048 nodes.
class SdCodeTree {
 public:
  // False when the pool runs out.
  bool build(const std::vector<uint32_t>& codes) {
    std::unordered_map<uint32_t, int16_t> first;
    for (int i = kSymbols - 1; i >= 0; --i) {
      if (codes[size_t(i)] != 0) first[codes[size_t(i)]] = static_cast<int16_t>(i);
    }
    nodes_.assign(1, Node{});
    return grow(0, 0, first);
  }

  int16_t decode(auto&& next_bit) const {
    size_t node = 0;
    while (nodes_[node].branch[0] != 0) node = nodes_[node].branch[next_bit()];
    return std::max<int16_t>(nodes_[node].symbol, 0);
  }

 private:
  struct Node {
    uint16_t branch[2] = {0, 0};
    int16_t symbol = -1;
  };

  bool grow(size_t node, uint32_t code, const std::unordered_map<uint32_t, int16_t>& first) {
    if (code != 0) {
      const auto found = first.find(code);
      if (found != first.end()) {
        nodes_[node].symbol = found->second;
        return true;
      }
      if ((code >> kLengthShift) > kMaxCodeLength) return true;
    }
    const uint32_t child = (((code >> kLengthShift) + 1) << kLengthShift) |
                           ((code & kCodeBitsMask) << 1 & kCodeBitsMask);
    for (uint32_t bit = 0; bit < 2; ++bit) {
      if (nodes_.size() >= kPoolNodes) return false;
      nodes_[node].branch[bit] = static_cast<uint16_t>(nodes_.size());
      nodes_.emplace_back();
      if (!grow(nodes_[node].branch[bit], child + bit, first)) return false;
    }
    return true;
  }

  std::vector<Node> nodes_;
};

// 32-bit big-endian words, most significant bit first; a row starts on a fresh word.
class WordBits {
 public:
  explicit WordBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t bit() {
    if (held_ == 0) {
      ByteReader in(bytes_.data() + std::min<uint64_t>(next_, bytes_.size()),
                    next_ < bytes_.size() ? bytes_.size() - next_ : 0, kByteOrderMotorola);
      word_ = in.u32();
      overrun_ |= in.overrun();
      next_ += 4;
      held_ = 32;
    }
    return (word_ >> --held_) & 1;
  }
  // Drops what is left of the current word; the older coding also skips a whole word when the
  // row ended exactly at the end of one.
  void next_row(bool skip_after_full_word) {
    if (skip_after_full_word && held_ == 0 && next_ > 0) next_ += 4;
    held_ = 0;
  }
  bool overrun() const { return overrun_; }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
  uint32_t word_ = 0;
  int held_ = 0;
  bool overrun_ = false;
};

struct SdGeometry {
  uint64_t columns, rows, left, top, right, bottom;
  bool medium;
  uint64_t kept_width() const { return columns - left - right; }
  uint64_t kept_height() const { return rows - top - bottom; }
};

std::optional<SdGeometry> geometry(const _QVImageInfo* info) {
  const bool medium = info->sigma.foveon_medium_resolution[0] != 0;
  const int64_t columns =
      medium ? info->sigma.foveon_medium_resolution[0] : info->geometry.raw_width;
  const int64_t rows = medium ? info->sigma.foveon_medium_resolution[1] : info->geometry.raw_height;
  const int32_t* m = info->sigma.foveon_medium_resolution_trim;
  const int64_t left = medium ? m[0] : info->geometry.left_trim,
                top = medium ? m[1] : info->geometry.top_trim;
  const int64_t right = medium ? m[2] : info->geometry.right_trim;
  const int64_t bottom = medium ? m[3] : info->geometry.bottom_trim;
  if (columns <= 0 || rows <= 0 || columns > kMaxFrameDimension || rows > kMaxFrameDimension ||
      std::min({left, top, right, bottom}) < 0 || left + right >= columns ||
      top + bottom >= rows) {
    return std::nullopt;
  }
  return SdGeometry{uint64_t(columns), uint64_t(rows), uint64_t(left), uint64_t(top),
                    uint64_t(right),   uint64_t(bottom), medium};
}

bool inside(const int32_t* rect, uint64_t r, uint64_t c) {
  return int64_t(c) >= rect[0] && int64_t(r) >= rect[1] && int64_t(c) <= rect[2] &&
         int64_t(r) <= rect[3];
}

struct DarkMeans {
  uint64_t count = 0;
  int64_t sum[2] = {};
};

void set_sd9_levels(_QVImageInfo* info, const DarkMeans& dark) {
  uint16_t mean[2] = {};
  for (int k = 0; k < 2 && dark.count != 0; ++k) {
    mean[k] = static_cast<uint16_t>(
        std::min(std::floor(double(dark.sum[k]) / double(dark.count) + 0.5), 65535.0));
  }
  info->sigma.foveon_black[0] = mean[0];
  info->sigma.foveon_black[1] = info->sigma.foveon_black[2] = mean[1];
  info->levels.black = 0;
  info->levels.final_black = 0;
  info->levels.maximum = kSd9Maximum;
  info->levels.final_maximum = kSd9Maximum;
  info->levels.camera_base_exp = kSd9BaseExposure;
}

// The image section: its tables, then the coded frame. Every code takes at least one bit (the
// tree has no empty code), so a section whose stream cannot hold three codes for each pixel of
// the frame is refused before any plane is allocated.
std::optional<std::span<const uint8_t>> coded_section(const _QVImageInfo* info,
                                                      const SdGeometry& g) {
  const std::optional<std::span<const uint8_t>> from = file_bytes_from(info, info->data_offset);
  if (!from) return std::nullopt;
  const std::span<const uint8_t> block =
      from->first(std::min<uint64_t>(from->size(), info->data_length));
  if (block.size() < kStreamOffset ||
      block.size() - kStreamOffset < packed_bytes(3 * g.columns * g.rows, 1))
    return std::nullopt;
  return block;
}

// Decodes the coded frame of `block` into the kept planes. False on a data error or a cancel
// request.
bool decode_frame(_QVImageInfo* info, Generation generation, const SdGeometry& g,
                  std::span<const uint8_t> block, const FoveonPlanes& planes) {
  ByteReader tables(block.data(), kStreamOffset, kByteOrderIntel);
  std::vector<int16_t> differences(kSymbols);
  std::vector<uint32_t> codes(kSymbols);
  for (int16_t& d : differences) d = tables.s16();
  for (uint32_t& c : codes) c = tables.u32();
  SdCodeTree tree;
  if (!tree.build(codes)) {
    info->error_code = status_code(kStatusDecodePoolExhausted);
    return false;
  }
  WordBits bits(block.subspan(kStreamOffset));
  DarkMeans dark;
  const bool sd9 = generation == Generation::kSd9;
  const uint64_t last_row = g.rows - g.bottom, last_column = g.columns - g.right;
  for (uint64_t r = 0; r < g.rows; ++r) {
    if (loader_cancelled(info)) return false;
    bits.next_row(sd9 && r > 0);
    int32_t p[3] = {};
    for (uint64_t c = 0; c < g.columns; ++c) {
      for (int32_t& predictor : p) {
        const int16_t symbol = tree.decode([&] { return bits.bit(); });
        predictor = static_cast<int32_t>(uint32_t(predictor) +
                                         uint32_t(int32_t{differences[size_t(symbol)]}));
      }
      if (r >= g.top && r < last_row && c >= g.left && c < last_column) {
        const uint64_t i = (r - g.top) * planes.width + (c - g.left);
        for (int k = 0; k < 3; ++k) {
          planes.plane(k)[i] = p[k] >= 1 ? static_cast<uint16_t>(p[k]) : 0;
        }
      } else if (sd9 && (inside(info->sigma.foveon_dark_top, r, c) ||
                         inside(info->sigma.foveon_dark_bottom, r, c))) {
        ++dark.count;
        dark.sum[0] += std::max(p[0], 0);
        dark.sum[1] += std::max(p[1], 0);
      }
    }
    if (bits.overrun()) {
      loader_data_error(info);
      return false;
    }
  }
  if (sd9) set_sd9_levels(info, dark);
  return true;
}

void load_sd(_QVImageInfo* info, Generation generation) {
  const std::optional<SdGeometry> g = geometry(info);
  const std::optional<std::span<const uint8_t>> block =
      g ? coded_section(info, *g) : std::nullopt;
  if (!block) {
    loader_data_error(info);
    return;
  }
  const uint64_t w = g->kept_width(), h = g->kept_height();
  std::vector<uint16_t> medium_planes;
  uint16_t* data = info->cfa_pix;
  if (g->medium) {
    try {
      medium_planes.resize(3 * w * h);
    } catch (const std::bad_alloc&) {
      info->error_code = status_code(kStatusOutOfMemory);
      return;
    }
    data = medium_planes.data();
  } else if (!cfa_pix_holds(info, 3 * w * h)) {
    return;
  }
  const FoveonPlanes planes{data, w, h};
  if (!decode_frame(info, generation, *g, *block, planes)) return;
  repair_sd_bad_pixels(info, planes, g->left, g->top);
  if (loader_cancelled(info)) return;
  foveon_hot_pixel_filter(planes);
  if (generation == Generation::kSd14) foveon_noise_reduction(planes, info->metadata.iso_speed[0]);
  const uint16_t no_black[3] = {0, 0, 0};
  foveon_apply_spatial_gains(info, planes, no_black);
  if (info->error_code != 0) return;
  if (g->medium && !foveon_scale_up(info, planes)) return;
  if (info->sigma.sigma_highight_correct_on_load) foveon_highlight_correction(info);
}

}  // namespace

void load_foveon_sd9_raw(_QVImageInfo* info) { load_sd(info, Generation::kSd9); }

void load_foveon_sd14_raw(_QVImageInfo* info) { load_sd(info, Generation::kSd14); }
