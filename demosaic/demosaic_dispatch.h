#pragma once

#include "rawdecoder/record/image_info.h"

// The image needs processing that this build does not have (the engine's Foveon
// interpretation of the codes). Nothing is written; the caller may choose another route.
inline constexpr int kDemosaicMethodNotAvailable = 1010;

// Demosaics the record's CFA plane by the method `code` (see demosaic_methods.h) into img_pix,
// the image inside the trims as packed interleaved 16-bit RGB; achromatic backs are copied to
// grey, Fuji EXR exposures interleaved, Foveon images only take the code, and patterns the
// 2x2 and X-Trans methods do not take are interpolated into the four-sample image. On success
// demosaicType holds `code` (it stays -1 for images without a CFA) and the result is 0.
// Otherwise demosaicType stays -1 and the result is 1000 when the geometry or the buffer
// sizes cannot hold the image, 1001 when a buffer is missing or memory runs out (also inside
// a driver, whose output is then incomplete).
int demosaic_dispatch(_QVImageInfo* info, int code);
