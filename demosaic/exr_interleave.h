#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// Fuji EXR frames are loaded as their two half-height exposures one above the other; after
// demosaicing, their rows are interleaved. The loader decides which exposure takes the even
// rows.
enum class ExrRowOrder {
  kNone,                // not an EXR frame of stacked exposures
  kFirstExposureEven,   // the upper half on the even rows
  kSecondExposureEven,  // the lower half on the even rows
};

ExrRowOrder exr_row_order(LoadRawFn load_raw);

// Interleaves the two stacked exposures of a trimmed RGB image of `rows` rows of
// `row_samples` samples, in place. The lower exposure is taken to start `top_trim` rows
// past the middle row; pairs are made while both halves have rows (and, at the bottom,
// `bottom_trim` rows short of the middle), and the rows after the last pair become zero.
// Returns 0, 1000 for a negative size or trim, or 1001 when the work buffer cannot be
// allocated (image untouched).
int interleave_exr_exposures(uint16_t* image, int64_t rows, int64_t row_samples, int32_t top_trim,
                             int32_t bottom_trim, ExrRowOrder order);
