#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Noise reduction of an interleaved 16-bit image whose channel 0 is lightness, in place:
// impulse suppression, total-variation restoration (`strength`) and guided bilateral smoothing
// (`guide_strength`) of channel 0, and, from chroma `level` 1 on, bilateral smoothing of
// channels 1 and 2 (left alone otherwise). `noise_model` 1 is Laplace, 2 Poisson, any other
// Gaussian. Plane sets as for denoise_opponent_rgb16. Returns the restoration's result, 0 when
// none ran, -1 when memory failed (the image is then untouched).
int tv_denoise_luma_rgb16(const ImageBuffer& image, int32_t noise_model, int32_t level,
                          const ImageBuffer& planes_a, const ImageBuffer& planes_b, float strength,
                          float guide_strength);
