#pragma once

#include <cstdint>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// Tiled JPEG 2000 files written over OpenJPEG, and the edits that make them lie or stop short.

namespace test_support {

enum class Jpeg2000Wrapping { kCodestream, kJp2 };

// 8-bit RGB, lossless, in tiles of `tile_side` pixels square: one tile-part a tile.
std::vector<uint8_t> tiled_jpeg2000(const SampleImage& image, uint32_t tile_side,
                                    Jpeg2000Wrapping wrapping);

// The bytes with their SIZ segment (and a JP2 image header) declaring `width` x `height`; the
// tile grid stays, so more tiles are declared than the codestream holds.
std::vector<uint8_t> jpeg2000_declaring(std::vector<uint8_t> bytes, uint32_t width,
                                        uint32_t height);

// The offset of each SOT marker in the bytes, in order.
std::vector<size_t> jpeg2000_tile_part_starts(const std::vector<uint8_t>& bytes);

}  // namespace test_support
