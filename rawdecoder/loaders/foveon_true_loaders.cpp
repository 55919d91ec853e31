#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/foveon_bad_pixels.h"
#include "rawdecoder/loaders/foveon_class_code.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/camera_names.h"

namespace {

constexpr uint64_t kTableOffset = 8;
constexpr uint64_t kSizesOffset = 36;
constexpr uint64_t kFirstPlaneOffset = kFoveonTrueHeadBytes;
constexpr int32_t kLowestBlack = 15;
constexpr int32_t kLowestHighIsoBlack = 31;
constexpr uint32_t kHighIsoFrom = 800;

// The TRUE-engine data block: seeds, class table and where each plane's code starts.
struct TrueBlock {
  std::span<const uint8_t> bytes;
  uint16_t seed[3];
  FoveonClassTree tree;
  uint64_t plane_start[3];
};

uint64_t first_non_zero(std::span<const uint8_t> bytes, uint64_t from) {
  while (from < bytes.size() && bytes[from] == 0) ++from;
  return from;
}

// The block of a stored image of `samples` samples per plane. Every sample takes at least one
// bit of its plane's code (the tree has no empty code), so a block whose last plane could not
// hold them is refused before any plane is decoded or allocated.
std::optional<TrueBlock> read_block(const _QVImageInfo* info, uint64_t samples) {
  const std::optional<std::span<const uint8_t>> from = file_bytes_from(info, info->data_offset);
  if (!from || from->size() < kFirstPlaneOffset) return std::nullopt;
  TrueBlock b;
  b.bytes = from->first(std::min<uint64_t>(from->size(), info->data_length));
  if (b.bytes.size() < kFirstPlaneOffset) return std::nullopt;
  ByteReader head(b.bytes.data(), b.bytes.size(), kByteOrderIntel);
  for (uint16_t& seed : b.seed) seed = head.u16();
  if (!b.tree.build(b.bytes.subspan(kTableOffset).first<kFoveonClassTableBytes>())) {
    return std::nullopt;
  }
  head.seek(kSizesOffset);
  const uint64_t size0 = head.u32(), size1 = head.u32();
  b.plane_start[0] = kFirstPlaneOffset;
  b.plane_start[1] = first_non_zero(b.bytes, b.plane_start[0] + size0);
  b.plane_start[2] = first_non_zero(b.bytes, b.plane_start[1] + size1);
  if (b.plane_start[2] >= b.bytes.size()) return std::nullopt;
  if (b.bytes.size() - b.plane_start[2] < packed_bytes(samples, 1)) return std::nullopt;
  return b;
}

// A stored image and the part of it the planes keep. The dark shields are measured over the
// whole stored image when it is all kept, else only outside the kept part.
struct Layout {
  uint64_t stored_width, stored_height;
  uint64_t left, top;
  FoveonPlanes planes;
  bool keeps_all() const { return planes.width == stored_width && planes.height == stored_height; }
  bool keeps(uint64_t r, uint64_t c) const {
    return r >= top && c >= left && r - top < planes.height && c - left < planes.width;
  }
};

// Sums of the samples inside the dark shields, per plane.
struct DarkSums {
  bool measure;
  const int32_t* top;
  const int32_t* bottom;
  uint64_t count[3] = {};
  double sum[3] = {};
  static bool inside(const int32_t* rect, uint64_t r, uint64_t c) {
    return int64_t(c) >= rect[0] && int64_t(r) >= rect[1] && int64_t(c) <= rect[2] &&
           int64_t(r) <= rect[3];
  }
  void add(int k, uint64_t r, uint64_t c, uint16_t v) {
    if (!inside(top, r, c) && !inside(bottom, r, c)) return;
    ++count[k];
    sum[k] += v;
  }
};

// Decodes plane k of the stored image: each sample predicted from the one two columns to its
// left, the first two of a row from two rows above (seeds for rows 0 and 1). False on a data
// error, or after a cancel request.
bool decode_plane(_QVImageInfo* info, const TrueBlock& b, int k, const Layout& l,
                  DarkSums* dark) {
  FoveonBits bits(b.bytes.subspan(b.plane_start[k]));
  uint16_t row_start[2][2] = {{b.seed[0], b.seed[1]}, {b.seed[2], b.seed[1]}};
  uint16_t running[2] = {};
  uint16_t* plane = l.planes.plane(k);
  bool code_left_table = false;
  for (uint64_t r = 0; r < l.stored_height; ++r) {
    if (loader_cancelled(info)) return false;
    for (uint64_t c = 0; c < l.stored_width; ++c) {
      const int n = b.tree.decode(bits);
      code_left_table |= n < 0;
      const auto d = static_cast<uint16_t>(foveon_class_difference(bits, n));
      uint16_t value;
      if (c < 2) {
        value = static_cast<uint16_t>(row_start[r & 1][c] + d);
        row_start[r & 1][c] = value;
        running[c] = value;
      } else {
        value = static_cast<uint16_t>(running[c & 1] + d);
        running[c & 1] = value;
      }
      const bool kept = l.keeps(r, c);
      if (kept) plane[(r - l.top) * l.planes.width + (c - l.left)] = value;
      if (dark->measure && (!kept || l.keeps_all())) dark->add(k, r, c, value);
    }
    if (bits.overrun() || code_left_table) {
      loader_data_error(info);
      return false;
    }
  }
  return true;
}

uint16_t black_level(const _QVImageInfo* info, const DarkSums& dark) {
  if (!dark.measure) return 0;
  int32_t m = 0;
  if (dark.count[0] != 0 && dark.count[1] != 0 && dark.count[2] != 0) {
    m = INT32_MAX;
    for (int k = 0; k < 3; ++k) {
      m = std::min(m, static_cast<int32_t>(std::min(dark.sum[k] / double(dark.count[k]), 65535.0)));
    }
  }
  const bool low =
      starts_with(info->metadata.model, "SD1") || info->metadata.iso_speed[0] < kHighIsoFrom;
  return static_cast<uint16_t>(std::max(m, low ? kLowestBlack : kLowestHighIsoBlack));
}

// Decodes the three planes, measures black, repairs listed pixels and runs the stages that
// work at the decoded size. False when the load ended early.
bool decode_and_clean(_QVImageInfo* info, const TrueBlock& block, const Layout& l) {
  DarkSums dark{info->sigma.is_sigma_sd1 != 0, info->sigma.foveon_dark_top,
                info->sigma.foveon_dark_bottom};
  for (int k = 0; k < 3; ++k) {
    if (!decode_plane(info, block, k, l, &dark)) return false;
  }
  const uint16_t black = black_level(info, dark);
  repair_true_bad_pixels(info, l.planes, l.left, l.top, black);
  if (loader_cancelled(info)) return false;
  foveon_hot_pixel_filter(l.planes);
  foveon_noise_reduction(l.planes, info->metadata.iso_speed[0]);
  const uint16_t blacks[3] = {black, black, black};
  foveon_apply_spatial_gains(info, l.planes, blacks);
  return info->error_code == 0;
}

bool valid_dimension(int64_t v) { return v > 0 && v <= kMaxFrameDimension; }

}  // namespace

void load_foveon_true_raw(_QVImageInfo* info) {
  if (!valid_dimension(info->geometry.raw_width) || !valid_dimension(info->geometry.raw_height)) {
    loader_data_error(info);
    return;
  }
  const uint64_t w = uint64_t(info->geometry.raw_width), h = uint64_t(info->geometry.raw_height);
  if (!cfa_pix_holds(info, 3 * w * h)) return;
  const int32_t trims[4] = {info->geometry.left_trim, info->geometry.right_trim,
                            info->geometry.top_trim, info->geometry.bottom_trim};
  if (*std::min_element(trims, trims + 4) < 0 || int64_t(trims[0]) + trims[1] >= int64_t(w) ||
      int64_t(trims[2]) + trims[3] >= int64_t(h)) {
    loader_data_error(info);
    return;
  }
  const std::optional<TrueBlock> block = read_block(info, w * h);
  if (!block) {
    loader_data_error(info);
    return;
  }
  // The whole stored image is decoded and cleaned; the trims are cropped afterwards.
  const Layout layout{w, h, 0, 0, {info->cfa_pix, w, h}};
  if (!decode_and_clean(info, *block, layout)) return;
  const uint64_t kept_w = w - uint64_t(trims[0] + trims[1]);
  const uint64_t kept_h = h - uint64_t(trims[2] + trims[3]);
  if (kept_w != w || kept_h != h) {
    // Rows move towards the start, so each source still holds its samples when it is read.
    for (int k = 0; k < 3; ++k) {
      const uint16_t* from = layout.planes.plane(k);
      for (uint64_t i = 0; i < kept_h; ++i) {
        std::memmove(info->cfa_pix + uint64_t(k) * kept_w * kept_h + i * kept_w,
                     from + (uint64_t(trims[2]) + i) * w + uint64_t(trims[0]),
                     kept_w * sizeof(uint16_t));
      }
    }
  }
  if (info->sigma.sigma_highight_correct_on_load) foveon_highlight_correction(info);
}

void load_foveon_quattro_raw(_QVImageInfo* info) {
  const int32_t stored_w = info->sigma.foveon_medium_resolution[0];
  const int32_t stored_h = info->sigma.foveon_medium_resolution[1];
  const int32_t* t = info->sigma.foveon_medium_resolution_trim;  // left, top, right, bottom
  if (!valid_dimension(stored_w) || !valid_dimension(stored_h) ||
      *std::min_element(t, t + 4) < 0 || int64_t(t[0]) + t[2] >= stored_w ||
      int64_t(t[1]) + t[3] >= stored_h) {
    loader_data_error(info);
    return;
  }
  const std::optional<TrueBlock> block = read_block(info, uint64_t(stored_w) * uint64_t(stored_h));
  if (!block) {
    loader_data_error(info);
    return;
  }
  const uint64_t w = uint64_t(stored_w - t[0] - t[2]), h = uint64_t(stored_h - t[1] - t[3]);
  std::vector<uint16_t> kept;
  try {
    kept.resize(3 * w * h);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
    return;
  }
  const Layout layout{uint64_t(stored_w), uint64_t(stored_h), uint64_t(t[0]), uint64_t(t[1]),
                      {kept.data(), w, h}};
  if (!decode_and_clean(info, *block, layout)) return;
  if (loader_cancelled(info) || !foveon_scale_up(info, layout.planes)) return;
  if (info->sigma.sigma_highight_correct_on_load) foveon_highlight_correction(info);
}
