#include "rawdecoder/loaders/dng_block_layout.h"

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

bool positive_dimension(int64_t value) { return value > 0 && value <= kMaxFrameDimension; }

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

enum class LayoutRead { kRead, kNoTables, kUnusable, kTooFewBlocks };

LayoutRead layout_of(const _QVImageInfo* info, uint64_t samples_per_pixel, DngBlockLayout* layout) {
  const bool strips = info->strip_count != 0;
  if (!strips && info->tile_count == 0) return LayoutRead::kNoTables;
  if (!positive_dimension(info->geometry.raw_width) ||
      !positive_dimension(info->geometry.raw_height) || samples_per_pixel == 0 ||
      samples_per_pixel > 4) {
    return LayoutRead::kUnusable;
  }
  DngBlockLayout l;
  l.image_rows = static_cast<uint64_t>(info->geometry.raw_height);
  l.row_samples = static_cast<uint64_t>(info->geometry.raw_width) * samples_per_pixel;
  const int64_t count = strips ? info->strip_count : info->tile_count;
  l.offsets = strips ? info->strip_offsets : info->tile_offsets;
  if (count <= 0 || l.offsets == nullptr) return LayoutRead::kUnusable;
  l.block_count = static_cast<uint64_t>(count);
  if (strips) {
    l.block_samples = l.row_samples;
    const int64_t rows = info->rows_per_strip != 0 ? info->rows_per_strip
                                                   : info->geometry.raw_height / info->strip_count;
    if (rows <= 0) return LayoutRead::kUnusable;
    // A strip never holds rows below the image.
    l.block_rows = std::min<uint64_t>(static_cast<uint64_t>(rows), l.image_rows);
  } else {
    if (!positive_dimension(info->tile_width) || !positive_dimension(info->tile_height)) {
      return LayoutRead::kUnusable;
    }
    l.block_samples = static_cast<uint64_t>(info->tile_width) * samples_per_pixel;
    l.block_rows = static_cast<uint64_t>(info->tile_height);
  }
  const uint64_t block_size = l.block_rows * l.block_samples;
  if (block_size > std::max(kMaxBlockSamples, l.image_rows * l.row_samples)) {
    return LayoutRead::kUnusable;
  }
  l.blocks_across = ceil_div(l.row_samples, l.block_samples);
  l.bands = ceil_div(l.image_rows, l.block_rows);
  if (l.blocks_across * l.bands > l.block_count) return LayoutRead::kTooFewBlocks;
  *layout = l;
  return LayoutRead::kRead;
}

}  // namespace

bool read_dng_block_layout(_QVImageInfo* info, uint64_t samples_per_pixel, DngBlockLayout* layout) {
  switch (layout_of(info, samples_per_pixel, layout)) {
    case LayoutRead::kRead:
      return true;
    case LayoutRead::kNoTables:
      info->error_code = status_code(kDngMissingInput);
      return false;
    case LayoutRead::kUnusable:
    case LayoutRead::kTooFewBlocks:
      break;
  }
  info->error_code = status_code(kDngUnusableBlocks);
  return false;
}

bool dng_blocks_cover_frame(const _QVImageInfo* info, uint64_t samples_per_pixel) {
  DngBlockLayout layout;
  return layout_of(info, samples_per_pixel, &layout) != LayoutRead::kTooFewBlocks;
}
