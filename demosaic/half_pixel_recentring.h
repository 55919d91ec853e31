#pragma once

#include <cstdint>

// Re-centring of a merged multi-shot image: each plane of the packed 16-bit RGB buffer
// (`height` rows of `width` pixels) moves half a pixel right and half a pixel down, so that a
// 2 x 2 box sum lands on the pixel it was summed from, and is then sharpened by a 3 x 3
// Richardson-Lucy deconvolution. Samples shifted in from beyond the edges are 0, so the
// outermost row and column come back darker. Returns 0, or -1 with the buffer unchanged when
// the buffer is empty or memory runs out.

// Sony's kernel [1 2 1; 2 6 2; 1 2 1] / 18, 3 iterations.
int recenter_rgb_rl3(uint16_t* rgb, int64_t width, int64_t height);
// Pentax's kernel [1 2 1; 2 7 2; 1 2 1] / 19, 7 iterations.
int recenter_rgb_rl7(uint16_t* rgb, int64_t width, int64_t height);
