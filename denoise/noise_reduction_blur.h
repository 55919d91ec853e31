#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Gaussian blur of one channel of an interleaved 16-bit RGB image with packed rows, in place
// (older settings), through float planes: a kernel of about sigma x 3.72 taps each side
// (odd, at least 3) with a sigma of `sigma` + 0.2, edges extended; separable from 7 taps on,
// one 3 x 3 or 5 x 5 pass below. `plane_a` and `plane_b` hold at least width x height floats
// each. Nothing changes for a sigma of 0 or less or when the sizes do not fit.
void gaussian_blur_channel(const ImageBuffer& image, int32_t channel, float* plane_a,
                           float* plane_b, float sigma);

// The number of taps for a sigma (3 up to 0.538, 5 up to 1.076, then odd counts).
int64_t gaussian_blur_taps(float sigma);
