#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/dng/dng_opcode.h"
#include "platform/dng/dng_pixel_buffer.h"

template <class F>
void ForEachSelectedSample(const dng_area_spec& spec, dng_pixel_buffer& buffer,
                           const dng_rect& area, F&& f) {
  const dng_rect rect = spec.Overlap(area & buffer.fArea);
  if (rect.IsEmpty()) return;
  const uint64_t first_plane = std::max(spec.Plane(), buffer.fPlane);
  const uint64_t end_plane =
      std::min(uint64_t{spec.Plane()} + spec.Planes(), uint64_t{buffer.fPlane} + buffer.fPlanes);
  for (int64_t row = rect.t; row < rect.b; row += spec.RowPitch()) {
    for (int64_t col = rect.l; col < rect.r; col += spec.ColPitch()) {
      for (uint64_t plane = first_plane; plane < end_plane; ++plane) {
        const auto r = static_cast<int32_t>(row);
        const auto c = static_cast<int32_t>(col);
        const auto p = static_cast<uint32_t>(plane);
        f(*buffer.DirtyPixel_T<uint16_t>(r, c, p), r, c, p);
      }
    }
  }
}
