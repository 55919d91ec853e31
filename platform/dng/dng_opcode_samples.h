#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/dng/dng_opcode.h"
#include "platform/dng/dng_pixel_buffer.h"

// Calls f once for every selected sample, a row at a time and within it a plane at a time. The
// samples are stepped along each row rather than looked up one by one: opcodes that map every
// sample of a megapixel image spend most of their time here.
template <class F>
void ForEachSelectedSample(const dng_area_spec& spec, dng_pixel_buffer& buffer,
                           const dng_rect& area, F&& f) {
  const dng_rect rect = spec.Overlap(area & buffer.fArea);
  if (rect.IsEmpty()) return;
  const uint32_t first_plane = std::max(spec.Plane(), buffer.fPlane);
  const uint64_t end_plane =
      std::min(uint64_t{spec.Plane()} + spec.Planes(), uint64_t{buffer.fPlane} + buffer.fPlanes);
  if (end_plane <= first_plane) return;
  const auto planes = static_cast<uint32_t>(end_plane - first_plane);
  const int64_t col_step = int64_t{spec.ColPitch()} * buffer.fColStep;
  const int64_t plane_step = buffer.fPlaneStep;
  for (int64_t row = rect.t; row < rect.b; row += spec.RowPitch()) {
    const auto r = static_cast<int32_t>(row);
    uint16_t* line = buffer.DirtyPixel_T<uint16_t>(r, rect.l, first_plane);
    for (uint32_t p = 0; p < planes; ++p) {
      uint16_t* samples = line + p * plane_step;
      int64_t offset = 0;
      for (int64_t col = rect.l; col < rect.r; col += spec.ColPitch(), offset += col_step) {
        f(samples[offset], r, static_cast<int32_t>(col), first_plane + p);
      }
    }
  }
}
