#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/dng/dng_opcode.h"
#include "platform/dng/dng_pixel_buffer.h"

// Calls f(sample, row, col, plane) for every sample of the spec's area, pitch and planes
// inside `area` and the buffer. Addresses step along each row instead of being worked out
// for every sample, which on a small image costs more than the opcode itself.
template <class F>
void ForEachSelectedSample(const dng_area_spec& spec, dng_pixel_buffer& buffer,
                           const dng_rect& area, F&& f) {
  const dng_rect rect = spec.Overlap(area & buffer.fArea);
  if (rect.IsEmpty()) return;
  const uint64_t first_plane = std::max(spec.Plane(), buffer.fPlane);
  const uint64_t end_plane =
      std::min(uint64_t{spec.Plane()} + spec.Planes(), uint64_t{buffer.fPlane} + buffer.fPlanes);
  if (first_plane >= end_plane) return;
  const int64_t col_bytes =
      int64_t{spec.ColPitch()} * buffer.fColStep * int64_t{buffer.fPixelSize};
  const int64_t plane_bytes = int64_t{buffer.fPlaneStep} * buffer.fPixelSize;
  for (int64_t row = rect.t; row < rect.b; row += spec.RowPitch()) {
    const auto r = static_cast<int32_t>(row);
    auto* const start =
        static_cast<uint8_t*>(buffer.DirtyPixel(r, rect.l, static_cast<uint32_t>(first_plane)));
    int64_t offset = 0;
    for (int64_t col = rect.l; col < rect.r; col += spec.ColPitch(), offset += col_bytes) {
      for (uint64_t plane = first_plane; plane < end_plane; ++plane) {
        const auto planes_in = static_cast<int64_t>(plane - first_plane);
        f(*reinterpret_cast<uint16_t*>(start + offset + planes_in * plane_bytes), r,
          static_cast<int32_t>(col), static_cast<uint32_t>(plane));
      }
    }
  }
}
