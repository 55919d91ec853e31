/*
 * Sorts the TIFF directories of one camera into the raw image and the preview, then stores fixed
 * levels, a colour matrix and a matching input profile. Loader and trims are set only if a CFA
 * directory turns up, while the levels and colour data are stored in either case.
 */
#include "rawdecoder/identify/mamiya_zd_identification.h"

#include <span>

#include "rawdecoder/identify/linear_input_profile.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/record/tiff_photometric.h"

namespace {

// Compared with width and height alike, so a preview is found whichever way it is turned.
constexpr int32_t kPreviewSide = 240;
constexpr int32_t kZdMargin = 8;
constexpr int32_t kZdMaximum = 4000;
constexpr int32_t kZdBlack = 4;

// The camera's matrix before the profile, row by row.
constexpr float kCameraMatrix[9] = {1.069f, -0.2881f, 0.2189f, 0.0994f, 1.1495f,
                                    -0.2489f, 0.01f,    -0.5274f, 1.5165f};
constexpr cmsCIEXYZ kZdRedColorant = {0.7977, 0.288, 0.0};
constexpr cmsCIEXYZ kZdGreenColorant = {0.1352, 0.7119, 0.0};
constexpr cmsCIEXYZ kZdBlueColorant = {0.0313, 0.0001, 0.8249};

void take_zd_raw_image(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  take_raw_piece(info, ifd);
  info->load_raw = load_packed_12bit_rows_raw;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = kZdMargin;
}

}  // namespace

void apply_mamiya_zd_rules(_QVImageInfo* info) {
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (ifd->photometric == kPhotometricCfa) {
      take_zd_raw_image(info, *ifd);
    } else if (ifd->width == kPreviewSide || ifd->height == kPreviewSide) {
      apply_stored_preview_rule(info, *ifd);
    }
  }
  info->levels.maximum = kZdMaximum;
  info->levels.black = kZdBlack;
  // The profile applies after this matrix, so when the matrix cannot be stored the profile is not
  // attached either.
  if (!replace_padded_copy(info->colour.embedded_pre_profile_matrix1,
                           std::span<const float>(kCameraMatrix)))
    return;
  if (IccProfileHandle profile = build_linear_input_profile(
          "Mamiya ZD", kZdRedColorant, kZdGreenColorant, kZdBlueColorant, kInputProfileWhite))
    replace_profile(info->colour.embedded_icc_profile1, std::move(profile));
}
