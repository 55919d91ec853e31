#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Noise reduction of a 16-bit RGB image in place: total-variation restoration of the three
// channels together (`strength`, none at 0) in the gamma encoding of `gamma_mode` (see
// gamma_for_mode; other modes work on the values as they are), then wavelet thresholding of each
// channel (`wavelet`, none at 0). With `planar` the image is three planes of `height` rows of
// `row_bytes` one after another, else interleaved pixels. `noise_model` 1 is Laplace, 2
// Poisson, any other Gaussian. Plane sets as for denoise_opponent_rgb16. Returns 0, or -1 when
// the image or memory fails (image untouched) or the restoration fails (planes written back).
int tv_denoise_rgb16(const ImageBuffer& image, int32_t noise_model, const ImageBuffer& planes_a,
                     const ImageBuffer& planes_b, int32_t gamma_mode, bool planar, float strength,
                     float wavelet);
