#include <algorithm>
#include <cstring>
#include <span>

#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/dng_block_layout.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/lossless_jpeg_record_link.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// The codes a block decode fails with: a lone block has codes of its own.
struct BlockCodes {
  DngLoadError frame;
  DngLoadError scan;
  DngLoadError setup;
};
constexpr BlockCodes kOneBlockCodes{kTileSingleFrameOrGrid, kTileSingleScanHeader,
                                    kTileSingleSetup};
constexpr BlockCodes kBlockCodes{kTileFrameHeader, kTileScanHeader, kTileSetup};

// What a frame must look like before its rows are decoded.
struct FrameShape {
  bool ycbcr = false;       // three components, subsampled luma allowed, decoded to RGB
  uint64_t width = 0;       // frame width in pixels, 0 for any
  uint64_t height = 0;      // frame height in rows, 0 for any
  uint64_t components = 0;  // 0 for any
  bool old_dng_differences = false;
};

// Decodes the lossless-JPEG stream at `offset` into `out` (decoded rows one after another), of
// which the first `needed` samples lie inside the image. Returns 0, or the failure's code; a data
// error is recorded in error_code and decoding goes on, as for every loader.
int32_t decode_block(_QVImageInfo* info, int64_t offset, std::span<uint16_t> out, uint64_t needed,
                     const BlockCodes& codes, const FrameShape& shape) {
  DecompressInfo state;
  LjpegRecordLink link(info, &state);
  const std::optional<std::span<const uint8_t>> stream = file_bytes_from(info, offset);
  if (!stream) return status_code(codes.frame);
  switch (ljpeg_open(&state, *stream, shape.ycbcr)) {
    case LjpegOpenResult::kReady:
      break;
    case LjpegOpenResult::kBadFrame:
      return status_code(codes.frame);
    case LjpegOpenResult::kBadScan:
      return status_code(codes.scan);
    case LjpegOpenResult::kBadSetup:
      return status_code(codes.setup);
  }
  if ((shape.width != 0 && uint64_t(state.image_width) != shape.width) ||
      (shape.height != 0 && uint64_t(state.image_height) != shape.height) ||
      (shape.components != 0 && uint64_t(state.num_components) != shape.components)) {
    return status_code(kTileSingleFrameOrGrid);
  }
  // A frame with more samples than the block has room for is refused whole; one with fewer than
  // the image needs would leave samples of an earlier block in place.
  if (!ljpeg_set_output(&state, out, shape.ycbcr)) return status_code(codes.setup);
  if (ljpeg_row_samples(&state, shape.ycbcr) * uint64_t(state.image_height) < needed) {
    loader_data_error(info);
  }
  state.ssss16_extra_bits = shape.old_dng_differences ? 1 : 0;
  if (shape.ycbcr) {
    ljpeg_decode_rows_scaled(&state, info->sony.sony_sraw_mul[0], info->sony.sony_sraw_mul[1],
                             info->sony.sony_sraw_mul[2]);
  } else {
    ljpeg_decode_rows(&state);
  }
  if (state.status != 0) loader_data_error(info);
  return 0;
}

bool fail(_QVImageInfo* info, int32_t code) {
  info->error_code = code;
  return false;
}

// The output plane of the tile loaders when it holds `samples`.
uint16_t* output_plane(_QVImageInfo* info, bool rgb, uint64_t samples) {
  uint16_t* plane = rgb ? info->img_pix : info->cfa_pix;
  const uint64_t size = rgb ? info->img_pix_size : info->cfa_pix_size;
  if (buffer_holds(plane, size, samples)) return plane;
  info->error_code = status_code(kLoaderOutputTooSmall);
  return nullptr;
}

// Rows decoded in the alternate order of some backs: decoded row 2k is image row k, decoded
// row 2k + 1 image row rows - 1 - k.
void store_alternate_rows(const uint16_t* decoded, uint16_t* out, uint64_t rows,
                          uint64_t row_samples) {
  for (uint64_t d = 0; d < rows; ++d) {
    const uint64_t k = d / 2;
    const uint64_t row = d % 2 == 0 ? k : rows - 1 - k;
    std::memcpy(out + row * row_samples, decoded + d * row_samples, row_samples * sizeof(uint16_t));
  }
}

// The block decodes of the tiled loader. False when a block failed (its code is stored); a
// cancel between bands is no failure.
bool decode_tiled_blocks(_QVImageInfo* info, const DngBlockLayout& layout, std::span<uint16_t> out,
                         const FrameShape& shape) {
  if (layout.block_samples == layout.row_samples && layout.block_rows == layout.image_rows) {
    const int32_t status =
        decode_block(info, layout.offsets[0], out, out.size(), kOneBlockCodes, shape);
    return status == 0 || fail(info, status);
  }
  HeapArray<uint16_t> block_buffer =
      heap_array_zeroed<uint16_t>(layout.block_rows * layout.block_samples);
  if (!block_buffer) return fail(info, status_code(kDngBlockBuffer));
  const std::span<uint16_t> block(block_buffer.get(), layout.block_rows * layout.block_samples);
  bool failed = false;
  for_each_dng_block(layout, [&](const DngBlock& b) {
    if (b.left == 0 && loader_cancelled(info)) return false;
    if (const int32_t status =
            decode_block(info, layout.offsets[b.index], block,
                         strided_span(b.rows, layout.block_samples, b.samples), kBlockCodes, shape);
        status != 0) {
      failed = true;
      return fail(info, status);
    }
    for (uint64_t r = 0; r < b.rows; ++r) {
      std::memcpy(out.data() + (b.top + r) * layout.row_samples + b.left,
                  block.data() + r * layout.block_samples, b.samples * sizeof(uint16_t));
    }
    return true;
  });
  return !failed;
}

// The grid of the grid loaders: blocks no wider than the image that tile it exactly, more than
// one of them, and as many rows of blocks as the table holds whole rows.
bool read_block_grid(_QVImageInfo* info, DngBlockLayout* layout) {
  if (!read_dng_block_layout(info, raw_samples_per_pixel(info), layout)) return false;
  DngBlockLayout& l = *layout;
  l.block_samples = std::min(l.block_samples, l.row_samples);
  l.blocks_across = l.row_samples / l.block_samples;
  const bool whole = l.blocks_across * l.block_samples == l.row_samples &&
                     l.image_rows == l.block_rows * (l.block_count / l.blocks_across);
  if (!whole || (l.block_samples == l.row_samples && l.block_rows == l.image_rows)) {
    return fail(info, status_code(kTileSingleFrameOrGrid));
  }
  l.bands = l.image_rows / l.block_rows;
  return true;
}

// What the two grid loaders work with: the whole grid, their output and one block buffer.
struct GridLoad {
  DngBlockLayout grid;
  uint16_t* out = nullptr;
  HeapArray<uint16_t> block_buffer;
  std::span<uint16_t> block;
};

// The grid loaders' start: the output (img_pix for `rgb`, else cfa_pix), a whole grid of blocks
// whose columns and rows come in whole frame pixels of `column_unit` x `row_unit` samples, and
// the block buffer. False with the step's code stored.
bool start_grid_load(_QVImageInfo* info, bool rgb, uint64_t column_unit, uint64_t row_unit,
                     GridLoad* load) {
  if ((rgb ? info->img_pix : info->cfa_pix) == nullptr ||
      (info->tile_count == 0 && info->strip_count == 0)) {
    return fail(info, status_code(kDngMissingInput));
  }
  DngBlockLayout& g = load->grid;
  if (!read_block_grid(info, &g)) return false;
  load->out = output_plane(info, rgb, g.image_rows * g.row_samples);
  if (load->out == nullptr) return false;
  if (g.block_samples % column_unit != 0 || g.block_rows % row_unit != 0) {
    return fail(info, status_code(kTileSingleFrameOrGrid));
  }
  const uint64_t size = g.block_rows * g.block_samples;
  load->block_buffer = heap_array_zeroed<uint16_t>(size);
  if (!load->block_buffer) return fail(info, status_code(kDngBlockBuffer));
  load->block = std::span<uint16_t>(load->block_buffer.get(), size);
  return true;
}

// Decodes the grid's blocks in order and hands each to `place`; a cancel is tested before each
// block. False when cancelled or when a block failed (its code stored).
template <class Place>
bool decode_grid(_QVImageInfo* info, const GridLoad& load, const FrameShape& shape, Place&& place) {
  return for_each_dng_block(load.grid, [&](const DngBlock& b) {
    if (loader_cancelled(info)) return false;
    const int32_t status = decode_block(info, load.grid.offsets[b.index], load.block,
                                        load.block.size(), kBlockCodes, shape);
    if (status != 0) return fail(info, status);
    place(b);
    return true;
  });
}

}  // namespace

void load_lossless_jpeg_tiled_raw(_QVImageInfo* info) {
  if (info->cfa_pix == nullptr || (info->tile_count == 0 && info->strip_count == 0)) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  DngBlockLayout layout;
  if (!read_dng_block_layout(info, raw_samples_per_pixel(info), &layout)) return;
  const uint64_t samples = layout.image_rows * layout.row_samples;
  uint16_t* plane = output_plane(info, false, samples);
  if (plane == nullptr) return;
  const bool alternate_rows = (info->leaf.leaf_alt_row_layout & 1) != 0;
  HeapArray<uint16_t> reorder;
  if (alternate_rows) {
    reorder = heap_array_zeroed<uint16_t>(samples);
    if (!reorder) {
      info->error_code = status_code(kDngUnusableBlocks);
      return;
    }
  }
  const std::span<uint16_t> out(alternate_rows ? reorder.get() : plane, samples);
  const FrameShape shape{.old_dng_differences = ljpeg_ssss16_extra_bits_for(info->dng.dng_version)};
  if (!decode_tiled_blocks(info, layout, out, shape)) return;
  if (alternate_rows) {
    store_alternate_rows(reorder.get(), plane, layout.image_rows, layout.row_samples);
  }
  finish_dng_levels(info, DngLevelBuffer::kCfa);
}

void load_lossless_jpeg_tile_grid_raw(_QVImageInfo* info) {
  // Each JPEG pixel carries a 2 x 2 quad of the mosaic.
  GridLoad load;
  if (!start_grid_load(info, false, 2, 2, &load)) return;
  const uint64_t v = load.grid.block_samples, h = load.grid.block_rows,
                 pitch = load.grid.row_samples;
  const FrameShape shape{.width = v / 2, .height = h / 2, .components = 4};
  const bool done = decode_grid(info, load, shape, [&](const DngBlock& b) {
    // JPEG row j holds block rows 2j and 2j + 1; pixel q their columns 2q and 2q + 1.
    for (uint64_t j = 0; j < h / 2; ++j) {
      const uint16_t* quad = load.block.data() + j * v * 2;
      uint16_t* upper = load.out + (b.top + 2 * j) * pitch + b.left;
      uint16_t* lower = upper + pitch;
      for (uint64_t q = 0; q < v / 2; ++q, quad += 4) {
        upper[2 * q] = quad[0];
        upper[2 * q + 1] = quad[1];
        lower[2 * q] = quad[2];
        lower[2 * q + 1] = quad[3];
      }
    }
  });
  if (!done && info->error_code != kLoaderCancelled) return;
  finish_dng_levels(info, DngLevelBuffer::kCfa);
}

void load_sony_ycbcr_ljpeg_raw(_QVImageInfo* info) {
  // Decoded rows hold three samples a pixel.
  GridLoad load;
  if (!start_grid_load(info, true, 3, 1, &load)) return;
  const uint64_t v = load.grid.block_samples, h = load.grid.block_rows,
                 pitch = load.grid.row_samples;
  const FrameShape shape{.ycbcr = true, .width = v / 3, .height = h, .components = 3};
  decode_grid(info, load, shape, [&](const DngBlock& b) {
    for (uint64_t r = 0; r < h; ++r) {
      std::memcpy(load.out + (b.top + r) * pitch + b.left, load.block.data() + r * v,
                  v * sizeof(uint16_t));
    }
  });
}

bool decode_dng_ljpeg_samples(_QVImageInfo* info, std::span<uint16_t> plane) {
  if (plane.empty() || (info->tile_count == 0 && info->strip_count == 0)) {
    info->error_code = status_code(kDngMissingInput);
    return false;
  }
  DngBlockLayout layout;
  if (!read_dng_block_layout(info, raw_samples_per_pixel(info), &layout)) return false;
  if (layout.image_rows * layout.row_samples > plane.size()) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return false;
  }
  const FrameShape shape{.old_dng_differences = ljpeg_ssss16_extra_bits_for(info->dng.dng_version)};
  return decode_tiled_blocks(info, layout, plane.first(layout.image_rows * layout.row_samples),
                             shape);
}

int32_t decode_ljpeg_frame(_QVImageInfo* info, int64_t offset, std::span<uint16_t> frame) {
  const FrameShape shape{.old_dng_differences = ljpeg_ssss16_extra_bits_for(info->dng.dng_version)};
  return decode_block(info, offset, frame, frame.size(), kOneBlockCodes, shape);
}

bool ljpeg_frames_are_single_blocks(const _QVImageInfo* info) {
  if (info->strip_count == 0) {
    return info->tile_width == info->geometry.raw_width &&
           info->tile_height == info->geometry.raw_height;
  }
  return info->rows_per_strip == 0 || info->rows_per_strip >= info->geometry.raw_height;
}
