#pragma once

#include <cstdint>
#include <optional>

#include "rawdecoder/record/image_info.h"

// The size of the Foveon layer planes a load left in cfa_pix: width less the left and right
// trims by height less the top and bottom trims; none when the trims leave nothing or cfa_pix
// does not hold three such planes.
struct FoveonPlaneSize {
  uint64_t width, height;
  uint64_t samples() const { return width * height; }
};

inline std::optional<FoveonPlaneSize> foveon_plane_size(const _QVImageInfo* info) {
  const int64_t w =
      int64_t(info->geometry.width) - info->geometry.left_trim - info->geometry.right_trim;
  const int64_t h =
      int64_t(info->geometry.height) - info->geometry.top_trim - info->geometry.bottom_trim;
  if (w <= 0 || h <= 0 || !info->cfa_pix) return std::nullopt;
  const uint64_t samples = uint64_t(w) * uint64_t(h);
  if (samples > info->cfa_pix_size / sizeof(uint16_t) / 3) return std::nullopt;
  return FoveonPlaneSize{uint64_t(w), uint64_t(h)};
}

inline const uint16_t* foveon_layer(const _QVImageInfo* info, const FoveonPlaneSize& size, int k) {
  return info->cfa_pix + uint64_t(k) * size.samples();
}
