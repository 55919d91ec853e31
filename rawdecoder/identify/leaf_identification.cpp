/*
 * Prepares the record for digital backs whose raw image lies in the tiles of the first TIFF
 * directory. It reads any XMP packet, copies the first tile's position and layout, and then
 * chooses the loader: the colour pattern separates RGB backs from mosaic ones, and the compression
 * separates JPEG tiles from plain samples.
 */
#include "rawdecoder/identify/leaf_identification.h"

#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/identify/xmp_packet.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_compression.h"

namespace {

constexpr uint16_t kCompressionLeafJpeg = 99;
constexpr int32_t kRgbBackMaximum = 65535;

bool lossless_jpeg(int32_t compression) {
  return compression == kCompressionLosslessJpeg || compression == kCompressionLeafJpeg;
}

// The caller must have checked that the directory has tiles and an offset array, because the first
// offset is read without a test.
void take_first_tile(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  take_raw_piece(info, ifd);
  info->tiff_data_compression = ifd.compression;
  if (!lossless_jpeg(ifd.compression)) return;
  info->bits_per_sample = ifd.bits_per_sample;
  info->samples_per_pixel = ifd.samples_per_pixel;
  info->tile_count = ifd.tile_count;
  info->tile_width = ifd.tile_width;
  info->tile_height = ifd.tile_height;
  // The record gets a one-entry block of its own for the offset. If it cannot be allocated, the
  // old offsets stay.
  HeapArray<int64_t> first = heap_array_zeroed<int64_t>(1);
  if (!first) return;
  first[0] = ifd.tile_offsets[0];
  replace_block(info->tile_offsets, std::move(first));
}

}  // namespace

void apply_leaf_rules(_QVImageInfo* info) {
  if (info->metadata.xmp_data != nullptr) read_xmp_packet(info);
  const _TIFF_ImageData* first = info->ifd_count > 0 ? info->tiff_img_data[0] : nullptr;
  if (first != nullptr && first->tile_count != 0 && first->tile_offsets != nullptr) {
    take_first_tile(info, *first);
  }
  // Set ahead of both branches: the later model rules return at once when they see it, so they
  // cannot undo the loader and levels chosen here.
  info->identification_complete = 1;
  if (info->filters == kFiltersNone) {
    // An RGB back without a colour filter.
    info->load_raw = load_banded_rgb_16bit_raw;
    info->levels.maximum = kRgbBackMaximum;
    info->no_cfa_used = 1;
    copy_text(info->metadata.model, "Volare");
    copy_text(info->metadata.full_model, "Volare");
    return;
  }
  info->load_raw = lossless_jpeg(info->tiff_data_compression) ? load_lossless_jpeg_tiled_raw
                                                              : load_unpacked_16bit_raw;
  info->levels.maximum = kLeafMaximum;
}
