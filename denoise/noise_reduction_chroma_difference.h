#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Colour smoothing of an interleaved 16-bit RGB image in place (older settings): the
// differences R - G and B - G are smoothed with an integer binomial filter and red, blue and
// green are rebuilt from them. Mode 0 or 1 uses the 3 x 3 filter and leaves the outer pixel
// of each edge alone, any other mode the 5 x 5 one and the outer two. `plane_a` and `plane_b`
// are scratch planes of at least width x height 32-bit integers (row bytes 4 x width).
// Returns 0, or -1 (nothing done) when the image or a plane does not fit.
int chroma_difference_smoothing(const ImageBuffer& image, const ImageBuffer& plane_a,
                                const ImageBuffer& plane_b, int32_t mode);

// The smoothing of one plane of W x H integers in place: out = (sum of w(i) w(j) v + half) /
// total, truncated toward zero, with weights (1 2 1) or (1 4 6 4 1) (`radius` 1 or 2) and
// values above or left of the plane counting as 0. The last `radius` rows and columns keep
// their values. Every output comes from unsmoothed values. False when scratch rows cannot be
// had (the plane is then unchanged).
bool binomial_i32_inplace(int32_t* plane, int64_t width, int64_t height, int radius);
