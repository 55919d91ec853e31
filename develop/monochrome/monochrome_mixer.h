#pragma once

#include <cstdint>

#include "develop/monochrome/black_and_white.h"
#include "develop/monochrome/monochrome_transfer.h"
#include "platform/imaging/image_buffer.h"

// The black-and-white mixer stages. Each turns every pixel of a packed 16-bit RGB image into
// one grey level written to all three samples. The ratio stages first fill a plane with a
// per-pixel ratio and clean it (held to 0..1, 3 x 3 median, a 3 x 3 Gaussian of sigma
// 0.875 x `blur_scale` when that reaches 0.3), so noise in the mix does not become grain.
// Every pass works in row bands: the same bytes on any number of threads. Each returns 0, or
// kStripBuffersOutOfMemory when its planes cannot be had (the image is then unchanged).

// Grey = the pixel's luminance times the lightness mix over the lightness luminance.
int64_t bw_lightness_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale);
// Grey = the mix of the 16-bit samples.
int64_t bw_linear_mixer(const ImageBuffer& image, const MonochromeMix& mix);
// Grey = green times the decoded mix of the encoded samples over green.
int64_t bw_gamma_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale);
// Grey = green times the mix of the encoded samples over encoded green.
int64_t bw_gamma_ratio_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale);

// The mixer stage of a black-and-white type that runs one (bwRunsMixer), with the weights
// and blur scale that type takes; `monochrome_order` when the render goes on through Lab.
int64_t run_monochrome_mixer(const ImageBuffer& image, int32_t type, const BlackAndWhiteStage& bw,
                             float detail_scale, bool monochrome_order);
