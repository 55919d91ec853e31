/*
 * Chooses the preview by walking the listed IFDs in order, so a later match overwrites an earlier
 * one. Null records are skipped, and finding no preview still completes the identification.
 */
#include "rawdecoder/identify/phaseone_tiff_rules.h"

#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/record/image_info.h"

void apply_phase_one_preview_rules(_QVImageInfo* info) {
  for (int i = 0; i < info->ifd_count && i < kMaxTiffIfdRecords; ++i) {
    const _TIFF_ImageData* ifd = info->tiff_img_data[i];
    if (ifd == nullptr) continue;
    if (ifd->jpeg_offset != 0 && ifd->jpeg_length != 0) {
      apply_jpeg_preview_rule(info, *ifd);
      info->thumbnail.thumb_orientation = 1;
      continue;
    }
    const bool reduced = ifd->subfile_type == kTiffSubfileReducedImage;
    const bool no_preview = info->thumbnail.thumb_offset == 0 && info->thumbnail.thumb_length == 0;
    if (ifd->strip_count != 1 || !(reduced || no_preview)) continue;
    apply_stored_preview_rule(info, *ifd);
    const bool main_image = ifd->subfile_type == kTiffSubfileMainImage;
    // Landscape reduced images get 0, the one value that read_entry replaces with the header's own
    // digit.
    info->thumbnail.thumb_orientation = main_image || ifd->width <= ifd->height ? 1 : 0;
  }
  info->identification_complete = 1;
}
