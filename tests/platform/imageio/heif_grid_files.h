#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// HEIF grids whose tiles libheif's encoder wrote: each tile a single-image HEIC or AVIF file whose
// decoder configuration and coded data become a tile item of the grid, with the size its own
// 'ispe' then declares.
namespace test_support {

struct HeifGridTile {
  std::vector<uint8_t> file;  // as write_heif writes it
  uint32_t declared_width = 0;
  uint32_t declared_height = 0;
};

struct HeifGridLayout {
  uint32_t width = 0;  // the frame's
  uint32_t height = 0;
  uint32_t rows = 1;
  uint32_t columns = 1;
  uint32_t tiles_named = 0;  // the grid names its first cells' tiles only (0: all)
};

// `cells`, row by row, give the index in `tiles` of each cell's tile; cells that share a tile are
// items that point at the same coded bytes. An AVIF when the tiles are AV1-coded.
std::vector<uint8_t> heif_grid(const HeifGridLayout& layout, const std::vector<HeifGridTile>& tiles,
                               const std::vector<size_t>& cells);

}  // namespace test_support
