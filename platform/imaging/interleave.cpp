#include "platform/imaging/interleave.h"

namespace {

bool plane_fits(const ImageBuffer& plane, const ImageBuffer& dest) {
  return plane.height == dest.height && plane.width == dest.width &&
         plane.row_bytes >= plane.width * 2 && plane.row_bytes % 2 == 0;
}

}  // namespace

int convert_planar16u_to_rgb16u(const ImageBuffer& red, const ImageBuffer& green,
                                const ImageBuffer& blue, const ImageBuffer& dest) {
  if (!red.data || !green.data || !blue.data || !dest.data) return status_code(kImagingNullPointer);
  if (dest.height < 0 || dest.width < 0 || dest.row_bytes < dest.width * 6 ||
      dest.row_bytes % 2 != 0 || !plane_fits(red, dest) || !plane_fits(green, dest) ||
      !plane_fits(blue, dest)) {
    return status_code(kImagingSizeMismatch);
  }
  for (int64_t y = 0; y < dest.height; ++y) {
    const auto* r = static_cast<const uint16_t*>(red.data) + y * (red.row_bytes / 2);
    const auto* g = static_cast<const uint16_t*>(green.data) + y * (green.row_bytes / 2);
    const auto* b = static_cast<const uint16_t*>(blue.data) + y * (blue.row_bytes / 2);
    auto* out = static_cast<uint16_t*>(dest.data) + y * (dest.row_bytes / 2);
    for (int64_t x = 0; x < dest.width; ++x) {
      out[3 * x] = r[x];
      out[3 * x + 1] = g[x];
      out[3 * x + 2] = b[x];
    }
  }
  return status_code(kImagingNoError);
}
