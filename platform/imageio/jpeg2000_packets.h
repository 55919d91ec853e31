#pragma once

#include <cstdint>
#include <map>

#include "platform/imageio/jpeg2000_codestream.h"

// The packets of a codestream's tiles as OpenJPEG walks them: a packet for each precinct of each
// resolution of each component in each quality layer, or, walking over positions, for each
// precinct it lands on. OpenJPEG reads a packet past a tile's data as an empty one, so a few
// bytes declaring millions of packets would be walked for minutes.
namespace image_source_formats {

// `value` / 2^exponent, rounded up.
inline uint64_t jpeg2000_ceil_shift(uint64_t value, uint32_t exponent) {
  return (value + (uint64_t{1} << exponent) - 1) >> exponent;
}

// An area on the reference grid, ends excluded.
struct Jpeg2000Area {
  uint64_t x0 = 0;
  uint64_t y0 = 0;
  uint64_t x1 = 0;
  uint64_t y1 = 0;
};

// Tile `tile`'s part of the image area.
Jpeg2000Area jpeg2000_tile_area(const Jpeg2000Layout& layout, uint64_t tile);

// The precincts of a component's resolution `resolution` (0 the lowest) over `area`, coded as
// `coding` says: those of the precinct grid, anchored at the origin, that the resolution meets.
uint64_t jpeg2000_precincts(const Jpeg2000Area& area, const Jpeg2000ComponentLayout& component,
                            const Jpeg2000Coding& coding, uint32_t resolution);

// The tiles whose tile-part headers set styles of their own, each with its styles.
std::map<uint64_t, const Jpeg2000TileStyles*> jpeg2000_styled_tiles(const Jpeg2000Layout& layout);

// Whether each tile's tile-parts, with the PPM segments, hold a byte for each packet OpenJPEG
// reads of the tile: in a codestream whole, every packet takes a byte at least.
bool jpeg2000_packets_fit(const Jpeg2000Layout& layout);

}  // namespace image_source_formats
