#pragma once

#include <cstdint>

#include "denoise/noise_reduction_planes.h"
#include "platform/imaging/image_buffer.h"

// Edge-aware 3 x 3 filters of one float plane (values of the order of 0 to 1) into another of
// the same size; rows may be padded. Neighbours outside the plane repeat the nearest edge pixel.
// Both return kImagingNoError, kImagingNullPointer, or kImagingSizeMismatch (sizes differ,
// rows too short, or the output is the input).

// Blends every pixel towards its robust edge-weighted local average by min(strength, 1).
int smooth_3x3_robust(const ImageBuffer& input, const ImageBuffer& output, float strength);

// Row y (0 to the height - 1) of that filter's result into `row` (width floats), on the calling
// thread, so a caller can take the plane row by row into work of its own.
void smooth_3x3_robust_row(const FloatPlaneView& input, int64_t y, float strength, float* row);

// Pulls towards that average only the pixels that stand more than 0.2 away from it (specks),
// the more the further beyond, ramped by `strength`.
int suppress_impulses_3x3(const ImageBuffer& input, const ImageBuffer& output, float strength);
