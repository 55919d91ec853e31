#pragma once

#include <filesystem>
#include <string>
#include <vector>

// OpenEXR files of the layouts beyond one flat part of one level, written by OpenEXR: their
// chunk-offset tables list levels, parts or deep chunks.
namespace test_support {

enum class ExrFileLayout {
  kMipmap,         // tiles of 16 x 16, every level of both sides halved together, rounded down
  kMipmapRoundedUp,
  kRipmap,         // tiles of 16 x 16, every pair of levels of each side halved alone
  kTwoParts,       // a part of scan lines (16 a chunk), then a part of tiles of 16 x 16
  kDeepScanLines,  // deep samples, a line a chunk (ZIP of single lines, as all deep data)
  kDeepTiles,      // deep samples in tiles of 16 x 16
  kDeepScanLinesWithoutDepth,  // deep samples with alpha and no Z, nearest first
  kDeepThenFlat,   // a part of deep scan lines, then a flat part of scan lines
};

// RGB of `width` x `height` half floats in `layout`, all of it from exr_layout_value. Deep data
// hold n = 1 + (x + y) % 3 samples a pixel, each of alpha 1/2, sample s (from 0, as stored)
// of colour exr_layout_value * (s + 1) / 2, already multiplied by its alpha; with depth, sample s
// lies at Z = n - s (stored farthest first), without it they are stored nearest first.
void write_exr_layout(const std::filesystem::path& path, ExrFileLayout layout, int width,
                      int height);

// The sample of channel `c` at (x, y) the layouts hold.
float exr_layout_value(int x, int y, int c);

// A flat file of one part whose half-float channels are named `channels`, the one at index k
// holding exr_layout_value(x, y, k).
void write_exr_channels(const std::filesystem::path& path, int width, int height,
                        const std::vector<std::string>& channels);

}  // namespace test_support
