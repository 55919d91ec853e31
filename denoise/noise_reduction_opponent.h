#pragma once

#include <cstdint>

#include "denoise/tv_restoration.h"
#include "platform/imaging/image_buffer.h"

// Noise reduction of an interleaved 16-bit RGB image in place, in a gamma-encoded opponent
// space (G' as lightness, R' - G' and B' - G' as colour): robust pre-smoothing, guided
// bilateral smoothing of the lightness, bilateral smoothing and total-variation restoration of
// the colour planes. `planes_a` and `planes_b` are two sets of three packed float planes of the
// image's size (height 3 x the image's); a set without data is allocated for the call.
// `bregman` is room for the colour restoration's working planes, kOpponentBregmanPlanes packed
// float planes of the image's size, never read before they are written; without data the
// restoration allocates its own. `early`, `luma` and `chroma` are strengths, `level` the
// chroma level, `mono` set for a black-and-white render. Returns the restoration's result
// (tv_result_code of kTvConverged or kTvIterationLimit), kNoRestoration when none ran,
// kNoiseReductionFailed when memory failed (the image is then untouched).
int denoise_opponent_rgb16(const ImageBuffer& image, int32_t level, const ImageBuffer& planes_a,
                           const ImageBuffer& planes_b, const ImageBuffer& bregman, float early,
                           float luma, float chroma, bool mono);

// The room for the two colour planes.
inline constexpr int64_t kOpponentBregmanPlanes = tv_bregman_planes(2);
