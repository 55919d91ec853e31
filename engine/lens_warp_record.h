#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"
#include "settings/lens_profile_params.h"

// The distortion record the lens-profile warp is run with, filled from the camera's warp data
// or from a lens profile for the image at hand, with the chromatic-aberration scales folded in.

// Radial scales of red and blue relative to green (1: none).
struct TcaScales {
  double red = 1.0;
  double blue = 1.0;
  bool active() const { return red != 1.0 || blue != 1.0; }
};

// What the fill reads besides the record and the data.
struct WarpRecordContext {
  const _QVImageInfo* info = nullptr;
  uint64_t sourceWidth = 0, sourceHeight = 0;
  bool monochrome = false;  // a one-sample source: no chromatic aberration to correct
  bool applyTCA = false;
  bool applyDistortion = false;
  TcaScales scales;
};

// The record for the camera's own warp data, normalised by the farthest corner.
_LCP_DistortParams cameraWarpRecord(const _DNG_WarpData& data, const WarpRecordContext& context);

// The record for a lens profile's parameters at the image's focal length.
_LCP_DistortParams profileWarpRecord(const _LCP_DistortParams& profile,
                                       const WarpRecordContext& context);

// Red and blue radial polynomials refitted to carry only their displacement relative to
// green, which becomes the identity; the tangential terms stay. False (the record unchanged)
// when the fit has no solution.
bool refitTcaWithoutDistortion(_LCP_DistortParams& record);

// A x = b for a 4 x 4 row-major A; false for a singular system.
[[nodiscard]] bool solve_4x4_system(const double (&a)[4][4], const double (&b)[4], double (&x)[4]);
