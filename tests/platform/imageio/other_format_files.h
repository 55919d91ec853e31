#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// GIF, WebP, BMP and JPEG 2000 files written for the tests: GIF and WebP with their libraries,
// BMP byte by byte, JPEG 2000 with the program's own encoder.

namespace test_support {

// 8-bit RGB of at most 256 colours, one frame (or `frames` copies of it, an animation); a
// profile, when given, in an ICC application extension before the frame, in 255-byte blocks.
void write_gif(const std::filesystem::path& path, const SampleImage& image, bool interlaced = false,
               int frames = 1, const std::vector<uint8_t>& icc = {});

// 8-bit RGB; lossless unless `quality` is given.
void write_webp(const std::filesystem::path& path, const SampleImage& image, float quality = -1);
// A simple WebP's still frame in a VP8X canvas of `width` x `height`, which the format allows
// only at the frame's own size; a profile, when given, in an ICCP chunk before the frame.
std::vector<uint8_t> webp_in_canvas(const std::vector<uint8_t>& webp, uint32_t width,
                                    uint32_t height, const std::vector<uint8_t>& icc = {});

struct BmpOptions {
  uint16_t bits = 24;     // 1, 4 or 8 (palette of the image's colours), 16 (5-5-5), 24 or 32
  bool rle = false;       // RLE8 for 8 bits, RLE4 for 4 bits: runs of equal pixels
  bool top_down = false;  // rows from the top: a negative height
  bool v5 = false;        // a V5 header with bit-field masks (32 bits: alpha too) and the profile
  std::vector<uint8_t> icc;
  // A header of this many bytes: the 40-byte header's fields, then zeros (OS/2 2.x's is 64).
  // 0 for 40 bytes, or 124 with `v5`.
  uint32_t header_bytes = 0;
  // The palette entries written and declared; 0 for as many as the depth allows.
  uint32_t colours = 0;
  // Run-length codes written in place of the image's.
  std::vector<uint8_t> rle_codes;
};
// 8-bit RGB; the palette depths take the image's colours, which must fit the depth.
std::vector<uint8_t> bmp_bytes(const SampleImage& image, const BmpOptions& options = {});
// Where a BMP's header fields lie, for tests that write other values there.
inline constexpr size_t kBmpWidthAt = 18, kBmpHeightAt = 22, kBmpBitsAt = 28,
                        kBmpCompressionAt = 30;
// `value` into `size` bytes at `at`, least significant first.
void put_little_endian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t size);

// A GIF written byte by byte: a screen of `width` x `height`, a global table of `entries` grey
// colours (none for 0), and a frame covering the screen whose `indices` are coded with LZW's
// code size 8 as 9-bit codes (at most 250 of them); no frame at all when `indices` is empty.
// A graphic control extension names the `transparent` index, when given.
std::vector<uint8_t> coded_gif_bytes(uint16_t width, uint16_t height, uint32_t entries,
                                     const std::vector<uint8_t>& indices,
                                     std::optional<uint8_t> transparent = std::nullopt);

// An 8-bit palette PNG of `entries` grey colours whose pixels are `indices`, row by row;
// libpng's own check of the indices is off, so that they may name entries past the palette.
void write_palette_png(const std::filesystem::path& path, uint32_t width, uint32_t entries,
                       const std::vector<uint8_t>& indices);

// 8 or 16-bit RGB, lossless, with the encoder's sRGB colour specification.
void write_jpeg2000(const std::filesystem::path& path, const SampleImage& image);

}  // namespace test_support
