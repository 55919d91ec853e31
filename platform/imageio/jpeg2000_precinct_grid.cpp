#include "platform/imageio/jpeg2000_precinct_grid.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/imageio/jpeg2000_packets.h"

namespace image_source_formats {
namespace {

// Rounding up to a precinct adds less than the largest one: a tile ending this far below the
// largest coordinate has no precinct grid past it.
constexpr uint32_t kLargestPrecinctExponent = 15;
constexpr uint64_t kLeastEndPassing =
    kJpeg2000LargestDecodedCoordinate + 1 - (uint64_t{1} << kLargestPrecinctExponent);

// Whether a resolution's precinct grid over a tile component's extent ending at `end` on the
// reference grid, sampled every `step`, `level` halvings below it, in precincts of 2^exponent,
// ends past the largest coordinate.
bool grid_end_past(uint64_t end, uint8_t step, uint32_t level, uint32_t exponent) {
  const uint64_t resolution_end = jpeg2000_ceil_shift(jpeg2000_grid_ceil(end, step), level);
  return jpeg2000_ceil_shift(resolution_end, exponent) << exponent >
         kJpeg2000LargestDecodedCoordinate;
}

bool tile_precincts_past(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding,
                         const Jpeg2000Area& area) {
  if (area.x1 < kLeastEndPassing && area.y1 < kLeastEndPassing) return false;
  for (uint32_t c = 0; c < layout.component_layouts.size(); ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    const Jpeg2000Coding& component_coding = coding.coding_of(c);
    for (uint32_t r = 0; r <= component_coding.levels; ++r) {
      const uint32_t level = component_coding.levels - r;
      if (grid_end_past(area.x1, component.dx, level,
                        component_coding.precinct_width_exponents[r]) ||
          grid_end_past(area.y1, component.dy, level,
                        component_coding.precinct_height_exponents[r]))
        return true;
    }
  }
  return false;
}

}  // namespace

bool jpeg2000_precincts_past_decoder(const Jpeg2000Layout& layout) {
  // The tiles coded as the main header says are judged together: along each axis, their precinct
  // grids end furthest where the furthest of them ends. Where no tile has a coding of its own,
  // that is where the image area does.
  const Jpeg2000Area whole{layout.left, layout.top, uint64_t{layout.left} + layout.width,
                           uint64_t{layout.top} + layout.height};
  if (layout.tile_styles.empty())
    return tile_precincts_past(layout, Jpeg2000TileCoding(layout), whole);
  Jpeg2000Area main_reach;  // empty while no tile is coded so
  // The walk that found tiles' own styles counted the bytes of every tile it could index.
  const std::map<uint64_t, const Jpeg2000TileStyles*> own = jpeg2000_styled_tiles(layout);
  for (uint64_t tile = 0; tile < layout.tile_bytes.size(); ++tile) {
    const Jpeg2000Area area = jpeg2000_tile_area(layout, tile);
    const auto found = own.find(tile);
    if (found == own.end()) {
      main_reach.x1 = std::max(main_reach.x1, area.x1);
      main_reach.y1 = std::max(main_reach.y1, area.y1);
    } else if (tile_precincts_past(layout, Jpeg2000TileCoding(layout, found->second), area)) {
      return true;
    }
  }
  return tile_precincts_past(layout, Jpeg2000TileCoding(layout), main_reach);
}

}  // namespace image_source_formats
