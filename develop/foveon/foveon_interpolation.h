#pragma once

#include <cstdint>

#include "develop/foveon/foveon_develop_rules.h"
#include "platform/foundation/status_code.h"

struct _QVImageInfo;

// The Foveon develop paths: from the three layer planes in cfa_pix (width - trims by height -
// trims, packed) to `out`, that many pixels of three 16-bit samples. Each returns the
// status_code of kFoveonPathDone, kFoveonPathFailed when its planes cannot be allocated (out
// untouched), or kFoveonPathCancelled when a stop request ended it early (out partial). None
// reads more than the record's planes.
enum class FoveonPathStatus : int32_t {
  kFoveonPathDone = 0,
  kFoveonPathFailed = -1,
  kFoveonPathCancelled = 1,
};
using enum FoveonPathStatus;
template <>
inline constexpr bool kStatusCodeFamily<FoveonPathStatus> = true;

// Colour: a noise-reduced luminance, the layers through `matrix` (camera to XYZ, rows X, Y, Z)
// with opponent-space chroma smoothing; writes X, the luminance and Z. White-balance gains
// below 1e-4 fall back to the camera's; gains that are still not positive are refused
// (kFoveonPathFailed).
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
