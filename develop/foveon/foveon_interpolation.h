#pragma once

#include <cstdint>

#include "develop/foveon/foveon_develop_rules.h"

struct _QVImageInfo;

// The Foveon develop paths: from the three layer planes in cfa_pix (width - trims by height -
// trims, packed) to `out`, that many pixels of three 16-bit samples. Each returns 0, -1 when its
// planes cannot be allocated (out untouched), or kLoaderCancelled-like early ends as 1 (out
// partial). None reads more than the record's planes.

inline constexpr int kFoveonPathCancelled = 1;

// Colour: a noise-reduced luminance, the layers through `matrix` (camera to XYZ, rows X, Y, Z)
// with opponent-space chroma smoothing; writes X, the luminance and Z. White-balance gains
// below 1e-4 fall back to the camera's; gains that are still not positive are refused (-1).
int foveon_interpolate_color(_QVImageInfo* info, uint16_t* out, const float* matrix,
                             const FoveonNoiseArguments& args, const float wb[3]);

// Monochrome, second version: each layer blurred by the ISO, the weighted luminance blended
// with the plain sum, deconvolved unless soft_look. Grey pixels (R = G = B).
int foveon_interpolate_mono_v2(_QVImageInfo* info, uint16_t* out, const float* matrix,
                               const FoveonNoiseArguments& args);

// Monochrome, first version: small fixed filters, shadows lifted towards the plain sum, an ISO
// 3 x 3 smoothing. Grey pixels.
int foveon_interpolate_mono_v1(_QVImageInfo* info, uint16_t* out, const float* matrix,
                               const FoveonNoiseArguments& args);
