#pragma once

#include <cstdint>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/image_info.h"

// Finishes the merged multi-shot image a loader left in img_pix (raw_width x raw_height packed
// RGB) when pixel_shift_recentring asks for it: a 2 x 2 box sum of the image, re-centred by
// half a pixel with the maker's kernel, is blended with four times each pixel, keeping the
// sharp merged pixel where the two agree and leaning on the smoothed sum where the frames
// disagree (movement between shots). The final white and black levels become four times the
// loaded ones when the white level leaves room; the two-pixel border keeps the merged samples.
// A stop request ends the blend between rows.
//
// Returns 0 (also when nothing is asked), kLoaderOutputTooSmall when img_pix cannot hold the
// image, or, when memory runs out, shown_failure_number of the code it leaves in error_code
// (kNoMemoryShownAsDataError for a Sony set, kNoMemoryShownAsMissingInput for a Pentax one);
// the image then keeps its merged samples and levels.
// pixel_shift_recentring is cleared once the image is finished.
int32_t finish_pixel_shift(_QVImageInfo* info);
