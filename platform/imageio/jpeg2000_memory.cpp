#include "platform/imageio/jpeg2000_memory.h"

#include <algorithm>
#include <initializer_list>

#include "platform/imageio/jpeg2000_packets.h"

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
// OpenJPEG's packet iterator flags each packet it has read in 16 bits.
constexpr uint64_t kPacketFlagBytes = 2;
// Memory is given to a process in pages.
constexpr uint32_t kPageExponent = 12;
constexpr uint64_t kPageBytes = uint64_t{1} << kPageExponent;
// Tiles whose headers set their own styles are weighed until this many resolutions of
// tile-components are: a layout of more has so many tile-components that the records OpenJPEG
// builds for them far outweigh their coding.
constexpr uint64_t kMostWeighedResolutions = uint64_t{1} << 27;
// OpenJPEG holds every sample as a 32-bit integer.
constexpr uint64_t kSampleBytes = 4;
// A resolution above the lowest splits into three bands of high frequencies.
constexpr uint64_t kHighBands = 3;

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
    const uint64_t res_width = jpeg2000_ceil_shift(width, halvings);
    const uint64_t res_height = jpeg2000_ceil_shift(height, halvings);
    if (res_width == 0 || res_height == 0) continue;
    const uint32_t precinct_width = coding.precinct_width_exponents[r];
    const uint32_t precinct_height = coding.precinct_height_exponents[r];
    bytes += jpeg2000_ceil_shift(res_width, precinct_width) *
             jpeg2000_ceil_shift(res_height, precinct_height) * kPrecinctBytes;
    const uint32_t band_split = r == 0 ? 0 : 1;
    const uint32_t block_width =
        std::min(coding.block_width_exponent, std::max(precinct_width, band_split) - band_split);
    const uint32_t block_height =
        std::min(coding.block_height_exponent, std::max(precinct_height, band_split) - band_split);
    const uint64_t band_width = jpeg2000_ceil_shift(res_width, band_split);
    const uint64_t band_height = jpeg2000_ceil_shift(res_height, band_split);
    bytes += (r == 0 ? 1 : kHighBands) * jpeg2000_ceil_shift(band_width, block_width) *
             jpeg2000_ceil_shift(band_height, block_height) * kCodeBlockBytes;
  }
  return bytes;
}

uint64_t saturated_product(std::initializer_list<uint64_t> factors) {
  uint64_t product = 1;
  for (const uint64_t factor : factors)
    if (__builtin_mul_overflow(product, factor, &product)) return UINT64_MAX;
  return product;
}

// The packet iterator's table for a tile over `area`: a flag for each layer and one more, each
// resolution and each component, and as many precincts as the resolution with the most has. It
// is allocated zeroed, so only the pages of the flags a walk sets take memory: in each layer, a
// run of its precincts' flags for each resolution of each component.
uint64_t packet_table_bytes(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding,
                            const Jpeg2000Area& area) {
  uint64_t most_precincts = 0;
  uint64_t layer_pages = 0;
  uint32_t most_resolutions = 0;
  for (uint32_t c = 0; c < layout.component_layouts.size(); ++c) {
    const Jpeg2000Coding& component_coding = coding.coding_of(c);
    most_resolutions = std::max(most_resolutions, component_coding.levels + 1);
    for (uint32_t r = 0; r <= component_coding.levels; ++r) {
      const uint64_t precincts =
          jpeg2000_precincts(area, layout.component_layouts[c], component_coding, r);
      most_precincts = std::max(most_precincts, precincts);
      layer_pages += jpeg2000_ceil_shift(
          std::min(precincts, UINT64_MAX / kPacketFlagBytes) * kPacketFlagBytes, kPageExponent);
    }
  }
  const uint64_t table =
      saturated_product({kPacketFlagBytes, uint64_t{coding.layers()} + 1, most_resolutions,
                         layout.component_layouts.size(), most_precincts});
  return std::min(table, saturated_product({coding.layers(), layer_pages, kPageBytes}));
}

// OpenJPEG's precincts, code-blocks and packet table for the largest tile coded as `coding`.
uint64_t tile_coding_bytes(const Jpeg2000Layout& layout, const Jpeg2000TileCoding& coding) {
  const uint64_t tile_width = std::min(layout.tile_width, layout.width);
  const uint64_t tile_height = std::min(layout.tile_height, layout.height);
  uint64_t bytes = packet_table_bytes(layout, coding, {0, 0, tile_width, tile_height});
  for (uint32_t c = 0; c < layout.component_layouts.size(); ++c) {
    const Jpeg2000ComponentLayout& component = layout.component_layouts[c];
    bytes +=
        std::min(coding_structure_bytes(sampled(tile_width, component.dx),
                                        sampled(tile_height, component.dy), coding.coding_of(c)),
                 UINT64_MAX - bytes);
  }
  return bytes;
}

}  // namespace

uint64_t jpeg2000_header_bytes(const Jpeg2000Layout& layout) {
  return layout.declared_tiles *
         (kTileRecordBytes + uint64_t{layout.components} * kTileComponentRecordBytes);
}

uint64_t jpeg2000_working_bytes(const Jpeg2000Layout& layout) {
  // OpenJPEG builds one tile's structures at a time: the most any tile's coding takes.
  uint64_t coding_bytes = tile_coding_bytes(layout, Jpeg2000TileCoding(layout));
  const uint64_t tile_resolutions = uint64_t{layout.components} * kJpeg2000MaxResolutions;
  uint64_t weighed = tile_resolutions;
  for (const Jpeg2000TileStyles& styles : layout.tile_styles) {
    if (weighed > kMostWeighedResolutions) break;
    coding_bytes =
        std::max(coding_bytes, tile_coding_bytes(layout, Jpeg2000TileCoding(layout, &styles)));
    weighed += tile_resolutions;
  }
  return std::min(jpeg2000_header_bytes(layout), UINT64_MAX - coding_bytes) + coding_bytes;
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
