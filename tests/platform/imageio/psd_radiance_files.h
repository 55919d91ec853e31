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
  uint16_t mode = 3;            // 1 grey, 3 RGB, 4 CMYK, 9 Lab (samples as stored)
  bool packbits = false;        // else raw planes
  uint32_t extra_channels = 0;  // alpha planes after the model's, all 255
  double dpi = 0;               // a resolution resource when not 0
  std::vector<uint8_t> icc;     // a profile resource when not empty
};
// The image (integer samples; CMYK given as inks) as the document's merged image, with no
// layers. Photoshop's inverted CMYK is written for the inks.
std::vector<uint8_t> psd_bytes(const SampleImage& image, const PsdOptions& options = {});

struct RadianceOptions {
  std::vector<std::string> header_lines = {"FORMAT=32-bit_rle_rgbe"};
  bool run_length = true;  // the adaptive coding (rows 8 to 32767 wide), else flat pixels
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
