#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Colour noise reduction of an interleaved 16-bit image whose channel 0 is lightness, in place:
// total-variation restoration of the three channels together (`lambda`, none at 0), then
// bilateral smoothing of channels 1 and 2 from chroma `level` 1 on. Only channels 1 and 2 are
// written. `noise_model` 1 is Laplace, 2 Poisson, any other Gaussian. Plane sets as for
// denoise_opponent_rgb16. Returns the restoration's result, 0 when none ran, -1 when memory
// failed (the image is then untouched).
int tv_denoise_chroma_rgb16(const ImageBuffer& image, int32_t noise_model, int32_t level,
                            const ImageBuffer& planes_a, const ImageBuffer& planes_b, float lambda);
