#pragma once

#include <algorithm>
#include <cstdint>

#include "rawdecoder/record/image_info.h"

// The strips or tiles of a raw IFD as the DNG and tile loaders walk them: blocks of
// `block_rows` rows of `block_samples` samples, numbered left to right, then down, over an image
// of `image_rows` rows of `row_samples` samples (raw_width x samples_per_pixel).

// A block may be as large as the image (one strip) or hold this many samples, which no real tile
// comes near; it keeps a hostile table from asking for gigabytes of block buffer.
inline constexpr uint64_t kMaxBlockSamples = uint64_t{1} << 28;

struct DngBlockLayout {
  uint64_t image_rows = 0;
  uint64_t row_samples = 0;
  uint64_t block_rows = 0;
  uint64_t block_samples = 0;
  const int64_t* offsets = nullptr;
  uint64_t block_count = 0;    // entries of the offset table
  uint64_t blocks_across = 0;  // blocks per band
  uint64_t bands = 0;

  bool single_block() const { return blocks_across == 1 && bands == 1; }
};

// One block as far as it lies inside the image.
struct DngBlock {
  uint64_t index;
  uint64_t top;
  uint64_t left;     // first sample column
  uint64_t rows;     // rows inside the image
  uint64_t samples;  // samples of each row inside the image
};

// Reads the strip tables (when strip_count is not 0) or the tile tables. Fails with
// kDngMissingInput when there are neither, and with kDngUnusableBlocks when the frame or the
// blocks are empty, oversized, or the table holds fewer blocks than cover the image.
bool read_dng_block_layout(_QVImageInfo* info, uint64_t samples_per_pixel, DngBlockLayout* layout);

// False when the strip or tile table holds fewer blocks than cover the frame; true otherwise,
// also when the tables are unusable in another way, which the loaders report.
bool dng_blocks_cover_frame(const _QVImageInfo* info, uint64_t samples_per_pixel);

// Samples per pixel of the raw data (0 counts as 1).
inline uint64_t raw_samples_per_pixel(const _QVImageInfo* info) {
  return std::max<uint64_t>(info->samples_per_pixel, 1);
}

// Calls visit(block) for every block of the bands [first_band, end_band) that covers the image,
// band by band, until visit returns false; returns whether every visit went on. Bands hold
// independent blocks, so separate band ranges may be visited on separate threads.
template <class Visit>
bool for_each_dng_block_in_bands(const DngBlockLayout& layout, uint64_t first_band,
                                 uint64_t end_band, Visit&& visit) {
  for (uint64_t band = first_band; band < end_band; ++band) {
    const uint64_t top = band * layout.block_rows;
    if (top >= layout.image_rows) break;
    const uint64_t rows = std::min(layout.block_rows, layout.image_rows - top);
    uint64_t index = band * layout.blocks_across;
    for (uint64_t left = 0; left < layout.row_samples; left += layout.block_samples, ++index) {
      const uint64_t samples = std::min(layout.block_samples, layout.row_samples - left);
      if (!visit(DngBlock{index, top, left, rows, samples})) return false;
    }
  }
  return true;
}

// Calls visit(block) for every block that covers the image, band by band, until visit returns
// false; returns whether every visit went on.
template <class Visit>
bool for_each_dng_block(const DngBlockLayout& layout, Visit&& visit) {
  return for_each_dng_block_in_bands(layout, 0, layout.bands, visit);
}
