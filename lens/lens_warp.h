#pragma once

#include <atomic>
#include <cstdint>

#include "lens/lens_results.h"
#include "platform/imaging/image_buffer.h"
#include "settings/lens_profile_params.h"

// The geometric lens corrections over packed interleaved 16-bit RGB (6 x width bytes a row):
// the destination, of the source's size, receives the corrected image. Each returns a
// LensResult; `cancel` (non-zero: stop) may be null.

enum class LensWarpMode : int32_t {
  LensProfile = 0,     // a lens profile's model: 1 perspective, 2 fisheye, 100 PTLens
  CameraWarpData = 1,  // the camera's own warp data, rectilinear or fisheye, no fit
};

inline constexpr uint8_t kLensModelPerspective = 1;
inline constexpr uint8_t kLensModelFisheye = 2;
inline constexpr uint8_t kLensModelPTLens = 100;

// Lateral chromatic aberration: red and blue scaled about the centre relative to green.
LensResult apply_tca_warp(const ImageBuffer& source, const ImageBuffer& destination,
                          const std::atomic<int32_t>* cancel, double red, double blue);

// Distortion from a lens profile or the camera's warp data. The record's PTLens centre is
// written back into `center`. A lens-profile record without a known model (one the profile
// has no distortion data for) is nothing to do; a record whose plane count is neither 1 nor
// 3 is kLensBadDistortionParams.
LensResult apply_lens_profile_warp(const ImageBuffer& source, const ImageBuffer& destination,
                                   _LCP_DistortParams* params, LensWarpMode mode,
                                   const std::atomic<int32_t>* cancel);

// The user's distortion amount (barrel below 0, pincushion above).
LensResult apply_manual_distortion_warp(const ImageBuffer& source, const ImageBuffer& destination,
                                        const std::atomic<int32_t>* cancel, double amount);
