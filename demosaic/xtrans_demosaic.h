#pragma once

#include <cstdint>

#include "demosaic/demosaic_methods.h"
#include "demosaic/xtrans_frame.h"
#include "rawdecoder/record/image_info.h"

// The X-Trans demosaic methods: the frame's tile interpolation, then each family's finishing
// filters over the whole output.
// - v2 Standard and Soft Look: each channel blurred by a fixed 3 x 3 kernel and deconvolved by
//   a Gaussian (Standard), or deconvolved first and blurred after (Soft Look, softer).
// - v3 Detail+, Standard, Smooth: gamma-encoded luma and colour differences; the colour
//   differences blurred, the luma blurred and deconvolved by a Gaussian of its own width.
// - Monochrome Detail+, Monochrome, Monochrome Smooth: the interpolated green blurred and
//   deconvolved, written to all three channels.
// Writes img_pix inside the trims and returns kStatusSuccess, kStatusUnusableInput (pattern or
// buffers unusable; nothing written) or kStatusOutOfMemory (also in error_code; the image may
// be incomplete).
int32_t demosaic_xtrans(_QVImageInfo* info, XTransMethod method);

// The Gaussian widths of a method's finishing filters for a camera group; 0 where the method
// has no such filter. The v2 methods blur with fixed kernels and deconvolve by `deconvolution`.
struct XTransFilterWidths {
  float colour_blur = 0;
  float luma_blur = 0;
  float deconvolution = 0;
  bool operator==(const XTransFilterWidths&) const = default;
};

XTransFilterWidths xtrans_filter_widths(XTransMethod method, XTransModelGroup group);
