#pragma once

#include <filesystem>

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
};

// RGB of `width` x `height` half floats in `layout`, all of it from the same formula of the
// pixel's place; deep data hold one to three samples a pixel, with depth and alpha.
void write_exr_layout(const std::filesystem::path& path, ExrFileLayout layout, int width,
                      int height);

}  // namespace test_support
