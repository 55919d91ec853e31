#include "platform/imageio/jpeg2000_memory.h"

#include <algorithm>

namespace image_source_formats {
namespace {

// Measured with OpenJPEG 2.5 (the growth of the resident memory over thousands of each):
// a tile's coding record with its table of progression changes: 9.9 KB;
constexpr uint64_t kTileRecordBytes = 10 << 10;
// a tile-component record with its step sizes for every band and precinct sizes for every
// resolution: 1,060 to 1,075 bytes;
constexpr uint64_t kTileComponentRecordBytes = 1100;
// a code-block with its table of coding passes: about 390 bytes;
constexpr uint64_t kCodeBlockBytes = 400;
// a precinct of a resolution's bands with their inclusion and bit-plane trees: about 490 bytes.
constexpr uint64_t kPrecinctBytes = 500;
// OpenJPEG holds every sample as a 32-bit integer.
constexpr uint64_t kSampleBytes = 4;
// A resolution above the lowest splits into three bands of high frequencies.
constexpr uint64_t kHighBands = 3;

uint64_t ceil_shift(uint64_t extent, uint32_t exponent) {
  return (extent + (uint64_t{1} << exponent) - 1) >> exponent;
}

// The extent a component sampled every `step` has over `extent` of the reference grid.
uint64_t sampled(uint64_t extent, uint8_t step) {
  return jpeg2000_grid_ceil(extent, std::max<uint8_t>(step, 1));
}

// The precincts and code-blocks of a component `width` x `height` in a tile, coded as `coding`
// says: a resolution's code-blocks lie inside its precincts, whose bands are half their size
// above the lowest resolution.
uint64_t coding_structure_bytes(uint64_t width, uint64_t height, const Jpeg2000Coding& coding) {
  uint64_t bytes = 0;
  for (uint32_t r = 0; r <= coding.levels; ++r) {
    const uint32_t halvings = coding.levels - r;
    const uint64_t res_width = ceil_shift(width, halvings);
    const uint64_t res_height = ceil_shift(height, halvings);
    if (res_width == 0 || res_height == 0) continue;
    const uint32_t precinct_width = coding.precinct_width_exponents[r];
    const uint32_t precinct_height = coding.precinct_height_exponents[r];
    bytes += ceil_shift(res_width, precinct_width) * ceil_shift(res_height, precinct_height) *
             kPrecinctBytes;
    const uint32_t band_split = r == 0 ? 0 : 1;
    const uint32_t block_width =
        std::min(coding.block_width_exponent, std::max(precinct_width, band_split) - band_split);
    const uint32_t block_height =
        std::min(coding.block_height_exponent, std::max(precinct_height, band_split) - band_split);
    const uint64_t band_width = ceil_shift(res_width, band_split);
    const uint64_t band_height = ceil_shift(res_height, band_split);
    bytes += (r == 0 ? 1 : kHighBands) * ceil_shift(band_width, block_width) *
             ceil_shift(band_height, block_height) * kCodeBlockBytes;
  }
  return bytes;
}

}  // namespace

uint64_t jpeg2000_header_bytes(const Jpeg2000Layout& layout) {
  return layout.declared_tiles *
         (kTileRecordBytes + uint64_t{layout.components} * kTileComponentRecordBytes);
}

uint64_t jpeg2000_working_bytes(const Jpeg2000Layout& layout) {
  const uint64_t tile_width = std::min(layout.tile_width, layout.width);
  const uint64_t tile_height = std::min(layout.tile_height, layout.height);
  uint64_t bytes = jpeg2000_header_bytes(layout);
  for (uint32_t c = 0; c < layout.component_layouts.size(); ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    bytes += coding_structure_bytes(sampled(tile_width, component.dx),
                                    sampled(tile_height, component.dy), layout.coding_of(c));
  }
  return bytes;
}

uint64_t jpeg2000_decode_bytes(const Jpeg2000Layout& layout, uint32_t decoded,
                               uint64_t coded_bytes) {
  const uint64_t tile_width = std::min(layout.tile_width, layout.width);
  const uint64_t tile_height = std::min(layout.tile_height, layout.height);
  uint64_t bytes = coded_bytes + jpeg2000_working_bytes(layout) - jpeg2000_header_bytes(layout);
  const uint32_t count =
      std::min<uint32_t>(decoded, static_cast<uint32_t>(layout.component_layouts.size()));
  for (uint32_t c = 0; c < count; ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    const uint64_t width = sampled(tile_width, component.dx);
    const uint64_t height = sampled(tile_height, component.dy);
    bytes +=
        sampled(layout.width, component.dx) * sampled(layout.height, component.dy) * kSampleBytes;
    // A single tile's samples become the image's.
    if (layout.declared_tiles > 1) bytes += width * height * kSampleBytes;
  }
  return bytes;
}

uint64_t jpeg2000_plane_bytes(const Jpeg2000Layout& layout, uint32_t planes) {
  if (layout.component_layouts.empty()) return 0;
  const Jpeg2000ComponentLayout& first = layout.component_layouts.front();
  return uint64_t{planes} * sampled(layout.width, first.dx) * sampled(layout.height, first.dy) *
         kSampleBytes;
}

}  // namespace image_source_formats
