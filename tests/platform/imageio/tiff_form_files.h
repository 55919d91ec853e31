#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// TIFF files of the less common forms, written with libtiff: planar storage, 64-bit floats and
// LogLuv-coded light.
namespace test_support {

struct TiffFormOptions {
  bool separate = true;      // one plane a sample (planar configuration 2)
  bool tiled = false;        // 16 x 16 tiles, else strips of 8 rows
  bool doubles = false;      // 32-bit float samples stored as 64-bit floats
  uint16_t compression = 1;  // 8: Deflate, with the predictor for floats
  std::vector<uint8_t> icc;  // an embedded profile, when not empty
};
// Grey (one or two components) or RGB with or without alpha.
void write_tiff_form(const std::filesystem::path& path, const SampleImage& image,
                     const TiffFormOptions& options = {});

// CIE XYZ light (3 float components) stored as 32-bit LogLuv (SGILog coding); with `luminance`
// only Y is kept, as LogL.
void write_logluv_tiff(const std::filesystem::path& path, const SampleImage& xyz,
                       bool luminance = false);

}  // namespace test_support
