/*
 * Gives the maker rules common ways to read the per-IFD records and to copy a chosen IFD into the
 * image record as raw data or preview. The piece helpers treat strips and tiles alike, with strips
 * taking precedence, and answer 0 when the IFD lacks the lists. The preview rules build on each
 * other: the plain stored rule fills the thumbnail fields, the variants then correct them, and the
 * DNG rule chooses between an embedded JPEG and a stored piece.
 */
#include "rawdecoder/identify/tiff_shared_rules.h"

#include <algorithm>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/tiff_photometric.h"

namespace {

constexpr uint16_t kCompressionJpegPreview = 7;
// Marks a preview of YCbCr samples for the thumbnail step.
constexpr int32_t kThumbSamplesYCbCr = 99;

}  // namespace

std::span<_TIFF_ImageData* const> tiff_ifd_records(const _QVImageInfo* info) {
  // Clamped so that the span stays inside the fixed array whatever count the record holds. The
  // span views the record's own slots, so the records must not be released while it is in use.
  const int count = std::clamp(info->ifd_count, 0, kMaxTiffIfdRecords);
  return {info->tiff_img_data, static_cast<size_t>(count)};
}

void release_tiff_ifd_records(_QVImageInfo* info) {
  // Goes through all the slots, not just the counted ones, so a record beyond the count is
  // released as well.
  for (_TIFF_ImageData*& slot : info->tiff_img_data) release_tiff_image_data(slot);
  info->ifd_count = 0;
}

int64_t first_piece_offset(const _TIFF_ImageData& ifd) {
  // A strip count decides the matter: if its offsets are absent the answer is 0, and tiles are not
  // tried.
  if (ifd.strip_count > 0) return ifd.strip_offsets ? ifd.strip_offsets[0] : 0;
  return ifd.tile_count > 0 && ifd.tile_offsets ? ifd.tile_offsets[0] : 0;
}

uint32_t first_piece_length(const _TIFF_ImageData& ifd) {
  if (ifd.strip_count > 0) {
    return ifd.strip_byte_counts_count > 0 && ifd.strip_byte_counts ? ifd.strip_byte_counts[0] : 0;
  }
  return ifd.tile_count > 0 && ifd.tile_byte_counts_count > 0 && ifd.tile_byte_counts
             ? ifd.tile_byte_counts[0]
             : 0;
}

uint32_t raw_data_span(const _TIFF_ImageData& ifd) {
  const bool strips = ifd.strip_count > 0;
  const int64_t* offsets = strips ? ifd.strip_offsets : ifd.tile_offsets;
  const uint32_t* counts = strips ? ifd.strip_byte_counts : ifd.tile_byte_counts;
  // Offsets and byte counts are separate lists that may differ in length; only pieces present in
  // both are used.
  const int32_t pieces = std::min(strips ? ifd.strip_count : ifd.tile_count,
                                  strips ? ifd.strip_byte_counts_count : ifd.tile_byte_counts_count);
  if (offsets == nullptr || counts == nullptr || pieces <= 0 || offsets[0] < 0) return 0;
  const uint64_t start = uint64_t(offsets[0]);
  uint64_t end = start;
  for (int32_t i = 0; i < pieces; ++i) {
    // Pieces before the first one lie outside the run the loaders read.
    if (offsets[i] < 0 || uint64_t(offsets[i]) < start) continue;
    // Pieces may be out of order and have gaps: offsets 1000, 3000, 2000 with 500 bytes each give
    // an end of 3500 and a span of 2500.
    end = std::max(end, uint64_t(offsets[i]) + counts[i]);
  }
  return uint32_t(std::min<uint64_t>(end - start, UINT32_MAX));
}

void take_raw_piece(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->data_offset = first_piece_offset(ifd);
  info->data_length = raw_data_span(ifd);
  info->geometry.raw_width = ifd.width;
  info->geometry.raw_height = ifd.height;
}

void apply_jpeg_preview_rule(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  if (ifd.jpeg_offset == 0 || ifd.jpeg_length == 0) return;
  info->thumbnail.thumb_offset = ifd.jpeg_offset;
  info->thumbnail.thumb_length = ifd.jpeg_length;
  // A JPEG stream carries its own dimensions and sample layout, so these are zeroed to keep an
  // earlier preview's values from lingering.
  info->thumbnail.thumb_row_bytes = 0;
  info->thumbnail.thumb_width = 0;
  info->thumbnail.thumb_height = 0;
  info->thumbnail.thumb_bps = 0;
  info->thumbnail.thumb_spp = 0;
}

// Row bytes come from dividing the piece's length by the height, so 57600 bytes over 120 rows give
// 480. A height of zero skips the division and leaves the earlier row bytes.
void apply_stored_preview_rule(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->thumbnail.thumb_offset = first_piece_offset(ifd);
  info->thumbnail.thumb_length = first_piece_length(ifd);
  if (ifd.height > 0)
    info->thumbnail.thumb_row_bytes =
        static_cast<int32_t>(info->thumbnail.thumb_length / ifd.height);
  info->thumbnail.thumb_width = ifd.width;
  info->thumbnail.thumb_height = ifd.height;
  info->thumbnail.thumb_bps = ifd.bits_per_sample;
  info->thumbnail.thumb_spp = ifd.samples_per_pixel;
}

void apply_stored_preview_variants(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  // Has to run first: the JPEG and YCbCr cases below overwrite fields that it fills.
  apply_stored_preview_rule(info, ifd);
  if (ifd.orientation != 0) {
    info->thumbnail.thumb_orientation = ifd.orientation;
  } else if (info->thumbnail.thumb_orientation == 0) {
    info->thumbnail.thumb_orientation = 1;
  }
  if (ifd.compression == kCompressionJpegPreview) {
    info->thumbnail.thumb_row_bytes = 0;
    info->thumbnail.thumb_width = 0;
    info->thumbnail.thumb_height = 0;
    info->thumbnail.thumb_bps = 0;
    info->thumbnail.thumb_spp = 0;
  } else if (ifd.photometric == kPhotometricYCbCr) {
    info->thumbnail.thumb_spp = kThumbSamplesYCbCr;
  }
}

// An IFD whose image is split into several pieces and has no JPEG pair leaves the preview
// unchanged.
void take_dng_preview(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  if (ifd.jpeg_offset != 0 && ifd.jpeg_length != 0) {
    apply_jpeg_preview_rule(info, ifd);
    if (ifd.orientation != 0) {
      info->thumbnail.thumb_orientation = ifd.orientation;
    } else if (info->thumbnail.thumb_orientation == 0) {
      info->thumbnail.thumb_orientation = 1;
    }
  } else if ((ifd.strip_count == 1 || ifd.tile_count == 1) && info->thumbnail.thumb_offset == 0) {
    apply_stored_preview_variants(info, ifd);
  }
}
