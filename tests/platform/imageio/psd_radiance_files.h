#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// Photoshop and Radiance files written byte by byte for the tests (no library writes them here).

namespace test_support {

struct PsdOptions {
  // 0 bitmap (the image's 8-bit grey, 0 written as a set bit), 1 grey, 2 indexed (the image's
  // samples are indices), 3 RGB, 4 CMYK, 9 Lab (samples as stored)
  uint16_t mode = 3;
  bool packbits = false;        // else raw planes
  uint32_t extra_channels = 0;  // alpha planes after the model's, opaque
  double dpi = 0;               // a resolution resource when not 0
  std::vector<uint8_t> icc;     // a profile resource when not empty
  std::vector<uint8_t> color_mode_data;  // an indexed document's palette: reds, greens, blues
  uint16_t palette_count = 0;            // a resource of the colours in use when not 0
};
// The image (integer samples, or 32-bit floats; CMYK given as integer inks) as the document's
// merged image, with no layers. Photoshop's inverted CMYK is written for the inks.
std::vector<uint8_t> psd_bytes(const SampleImage& image, const PsdOptions& options = {});

struct RadianceOptions {
  std::vector<std::string> header_lines = {"FORMAT=32-bit_rle_rgbe"};
  bool run_length = true;  // the adaptive coding (rows 8 to 32767 wide), else flat pixels
  // The resolution line's axes, the scan lines' first: "+X -Y" writes columns from the left,
  // each from the top.
  std::string layout = "-Y +X";
};
// value(x, y, c) in shared-exponent pixels.
std::vector<uint8_t> radiance_bytes(int width, int height,
                                    const std::function<float(int, int, int)>& value,
                                    const RadianceOptions& options = {});
// A Radiance file of `width` x `height` whose resolution line is rewritten to declare
// `declared_width` x `declared_height`, its rows left as they are.
std::vector<uint8_t> radiance_declaring(const std::vector<uint8_t>& radiance, int width, int height,
                                        int declared_width, int declared_height);

}  // namespace test_support
