#pragma once

#include <cstdint>
#include <filesystem>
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
// only at the frame's own size.
std::vector<uint8_t> webp_in_canvas(const std::vector<uint8_t>& webp, uint32_t width,
                                    uint32_t height);

struct BmpOptions {
  uint16_t bits = 24;     // 1, 4 or 8 (palette of the image's colours), 16 (5-5-5), 24 or 32
  bool rle = false;       // RLE8 for 8 bits, RLE4 for 4 bits: runs of equal pixels
  bool top_down = false;  // rows from the top: a negative height
  bool v5 = false;        // a V5 header with bit-field masks (32 bits: alpha too) and the profile
  std::vector<uint8_t> icc;
};
// 8-bit RGB; the palette depths take the image's colours, which must fit.
std::vector<uint8_t> bmp_bytes(const SampleImage& image, const BmpOptions& options = {});

// 8 or 16-bit RGB, lossless, with the encoder's sRGB colour specification.
void write_jpeg2000(const std::filesystem::path& path, const SampleImage& image);

}  // namespace test_support
