#pragma once

#include "rawdecoder/record/image_info.h"

// The interpolation of colour-filter patterns the 2x2 and X-Trans methods do not take (four
// colours, or a period of up to eight rows): spreads the CFA plane into the record's
// four-sample image, fills the missing colours bilinearly, refines them by variable-number-of-
// gradients interpolation and converts every pixel but the outermost ring to RGB in place
// (camera colour with the greens averaged when the record stays in camera colour). Sets
// `trim` to 1. The caller makes sure cfa_pix holds width x height samples and image width x
// height pixels. When its scratch rows cannot be allocated, error_code becomes 1001 and the
// bilinear result is converted.
void demosaic_legacy_vng(_QVImageInfo* info);
