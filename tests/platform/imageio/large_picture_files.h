#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Large pictures of one flat grey, for tests of what reading a large file costs. Each is a valid
// file of its format that decodes to its whole frame, written in a moment: its coded data are a
// small part repeated or placed on a canvas of the full size, or runs that cost a few bytes.
namespace test_support {

// HEIC: a grid of 512 x 512 tiles, cut to the frame, whose items all share one coded tile.
std::vector<uint8_t> large_flat_heif(uint32_t width, uint32_t height);
// The same grid with its layout given: `rows` x `columns` tiles (0: as many as cover the frame),
// of which the grid names the first `tiles_named` (0: all).
struct FlatHeifGrid {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint32_t tiles_named = 0;
};
std::vector<uint8_t> flat_heif_grid(const FlatHeifGrid& layout);
// WebP: an animation's canvas whose only frame is 16 x 16.
std::vector<uint8_t> large_flat_webp(uint32_t width, uint32_t height);
// JPEG XL: a canvas whose only frame is a 16 x 16 crop of it.
std::vector<uint8_t> large_flat_jxl(uint32_t width, uint32_t height);
// GIF: one frame over the whole screen, in giflib's LZW codes (a frame smaller than its screen
// would not account for the screen's memory).
void write_large_flat_gif(const std::filesystem::path& path, uint32_t width, uint32_t height);
// JPEG 2000: a grey codestream of one tile whose code-blocks are all empty.
std::vector<uint8_t> large_flat_jpeg2000(uint32_t width, uint32_t height);
// BMP: an 8-bit palette image in RLE8 runs.
std::vector<uint8_t> large_flat_bmp(uint32_t width, uint32_t height);
// Photoshop: an RGB document whose merged image is in PackBits runs.
std::vector<uint8_t> large_flat_psd(uint32_t width, uint32_t height);
// Radiance: rows in the adaptive run-length coding, every component one run after another.
std::vector<uint8_t> large_flat_radiance(uint32_t width, uint32_t height);
// OpenEXR: half-float RGBA in run-length coded lines.
void write_large_flat_exr(const std::filesystem::path& path, uint32_t width, uint32_t height);

}  // namespace test_support
