#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// Tiled JPEG 2000 files written over OpenJPEG, and the edits that make them lie or stop short.

namespace test_support {

enum class Jpeg2000Wrapping { kCodestream, kJp2 };

// Where the tile-parts' lengths are written: in their SOT segments alone, or also listed in TLM
// segments of the main header.
enum class Jpeg2000TileLengths { kInTileParts, kListed };

// 8-bit RGB, lossless, in tiles of `tile_side` pixels square: one tile-part a tile.
std::vector<uint8_t> tiled_jpeg2000(
    const SampleImage& image, uint32_t tile_side, Jpeg2000Wrapping wrapping,
    Jpeg2000TileLengths lengths = Jpeg2000TileLengths::kInTileParts);

// Where a JP2 file's first top-level box of the four-letter `type` begins and ends, as its
// header declares; both the file's size when there is none.
struct Jp2BoxExtent {
  size_t start = 0;
  size_t end = 0;
};
Jp2BoxExtent jp2_box_extent(const std::vector<uint8_t>& bytes, std::string_view type);

// The bytes with their SIZ segment (and a JP2 image header) declaring `width` x `height`; the
// tile grid stays, so more tiles are declared than the codestream holds.
std::vector<uint8_t> jpeg2000_declaring(std::vector<uint8_t> bytes, uint32_t width,
                                        uint32_t height);

// The offset of each SOT marker in the bytes, in order.
std::vector<size_t> jpeg2000_tile_part_starts(const std::vector<uint8_t>& bytes);

// Where the tile-part holding byte `at` ends: the next SOT marker, or the EOC.
size_t jpeg2000_tile_part_end(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace test_support
