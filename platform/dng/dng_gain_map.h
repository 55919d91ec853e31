#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/dng_map_grid.h"
#include "platform/dng/dng_opcode.h"

// GainMap: selected samples (on the 0..1 scale) are multiplied by a gain interpolated
// bilinearly from a grid of map points. Map positions are relative to the image bounds (0 at
// the top or left edge, 1 at the bottom or right edge) and are taken at pixel centres; beyond
// the grid the nearest edge point holds. Planes past the map's last plane use its last plane.
class dng_opcode_GainMap : public dng_inplace_opcode {
 public:
  dng_opcode_GainMap(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  void ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                   const dng_rect& imageBounds) override;

 private:
  dng_map_grid fGrid;
  uint32_t fMapPlanes = 0;
  std::vector<float> fGains;  // row by row, column by column, plane by plane
};
