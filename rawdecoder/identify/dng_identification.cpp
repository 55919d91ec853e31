#include "rawdecoder/identify/dng_identification.h"

#include <algorithm>
#include <limits>
#include <span>

#include "rawdecoder/identify/camera_wb_presets.h"
#include "rawdecoder/identify/dng_camera_rules.h"
#include "rawdecoder/identify/dng_raw_image.h"
#include "rawdecoder/identify/pentax_identification.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/tiff_compression.h"

namespace {

// Uncompressed strips that follow each other without a gap are read as one strip.
void merge_adjacent_strips(_TIFF_ImageData* ifd) {
  const int32_t count = ifd->strip_count;
  if (count < 2 || ifd->compression != kCompressionNone || ifd->strip_offsets == nullptr ||
      ifd->strip_byte_counts == nullptr || ifd->strip_byte_counts_count < count) {
    return;
  }
  uint64_t total = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (ifd->strip_offsets[k] != ifd->strip_offsets[0] + static_cast<int64_t>(total)) return;
    total += ifd->strip_byte_counts[k];
  }
  if (total > std::numeric_limits<uint32_t>::max()) return;
  ifd->strip_byte_counts[0] = static_cast<uint32_t>(total);
  ifd->rows_per_strip =
      static_cast<int32_t>(std::min<int64_t>(int64_t{count} * ifd->rows_per_strip, ifd->height));
  ifd->strip_count = 1;
}

bool is_larger_main_image(const _QVImageInfo* info, const _TIFF_ImageData& ifd) {
  return ifd.subfile_type == kTiffSubfileMainImage && (ifd.strip_count > 0 || ifd.tile_count > 0) &&
         (ifd.width > info->geometry.raw_width || ifd.height > info->geometry.raw_height);
}

// Pentax multi-shot sets stored as lossless-JPEG CFA frames: the raw image the rules took is the
// first frame, and the frames the walk collected go to the merging loaders; a set with a frame
// missing gets no loader.
void route_pentax_multi_shot(_QVImageInfo* info, DngLoader loader) {
  if (loader != DngLoader::kSdkCfa || info->tiff_data_compression != kCompressionLosslessJpeg) {
    return;
  }
  if (info->pentax.pentax_raw_type == kPentaxHdrSet) {
    info->load_raw = pentax_frames_known(info, 3) ? load_pentax_hdr_ljpeg_raw : nullptr;
  } else if (info->pentax.pentax_raw_type == kPentaxPixelShiftSet) {
    if (!pentax_frames_known(info, 4)) {
      info->load_raw = nullptr;
      return;
    }
    info->load_raw = load_pentax_pixel_shift_ljpeg_raw;
    info->dng.is_dng_full_image = 1;
    info->is_pixel_shift_merge = true;
  }
}

}  // namespace

DngLoader apply_dng_rules(_QVImageInfo* info) {
  DngLoader loader = DngLoader::kNone;
  for (_TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    merge_adjacent_strips(ifd);
    if (is_larger_main_image(info, *ifd)) {
      loader = take_dng_raw_image(info, *ifd);
    } else if (ifd->subfile_type == kTiffSubfileReducedImage) {
      take_dng_preview(info, *ifd);
    }
  }
  // The raw image's directory is the one the cut took.
  if (loader == DngLoader::kNone && info->geometry.raw_width == 0 && info->ifd_past_end)
    info->refusal = {RefusalReason::kTruncated, "a DNG file",
                     "whose directory chain leads past its end", 0};
  if (info->dng.is_dng_full_image != 0) {
    // Every pixel holds all its colours: there is no mosaic to describe.
    info->filters = kFiltersNone;
  } else {
    // More than two samples of a CFA image is no layout the loaders know.
    if (info->samples_per_pixel > 2) {
      info->load_raw = nullptr;
      loader = DngLoader::kNone;
    }
    if (starts_with(info->metadata.make, "FUJI")) apply_dng_fuji_format(info);
  }
  if (!starts_with(info->metadata.make, "FUJI")) apply_dng_make_rules(info);

  apply_dng_camera_names(info);
  if (info->error_code != 0) {
    info->metadata.make[0] = '\0';
    info->metadata.model[0] = '\0';
  }
  set_camera_wb_presets(info);
  route_pentax_multi_shot(info, loader);
  info->identification_complete = 1;
  return loader;
}
