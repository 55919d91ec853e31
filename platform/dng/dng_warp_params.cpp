/*
 * Holds what the warp models share: exact comparison of coefficient vectors, the plane count
 * check, and whole-warp answers built from the per-plane virtual methods.
 */
#include "platform/dng/dng_warp_params.h"

#include <cmath>

#include "platform/dng/dng_errors.h"

dng_vector::dng_vector(uint32_t count) : fCount(count) {
  if (count > kMaxCount) ThrowProgramError("dng_vector count too large");
}

// Compares exactly, so a vector holding a NaN is not equal even to itself.
bool dng_vector::operator==(const dng_vector& other) const {
  if (fCount != other.fCount) return false;
  for (uint32_t i = 0; i < fCount; ++i)
    if (fData[i] != other.fData[i]) return false;
  return true;
}

// Without this check the loops below would call a warp with zero planes a no-op.
void dng_warp_params::CheckPlaneCount() const {
  if (fPlanes < 1 || fPlanes > kMaxColorPlanes)
    ThrowProgramError("Invalid warp parameter plane count");
}

bool dng_warp_params::IsRadNOPAll() const {
  CheckPlaneCount();
  for (uint32_t plane = 0; plane < fPlanes; ++plane)
    if (!IsRadNOP(plane)) return false;
  return true;
}

bool dng_warp_params::IsTanNOPAll() const {
  CheckPlaneCount();
  for (uint32_t plane = 0; plane < fPlanes; ++plane)
    if (!IsTanNOP(plane)) return false;
  return true;
}

// Reports a bad plane count as false, where CheckPlaneCount throws.
bool dng_warp_params::IsValid() const {
  auto inside = [](double f) { return std::isfinite(f) && f >= 0.0 && f <= 1.0; };
  return fPlanes >= 1 && fPlanes <= kMaxColorPlanes && inside(fCenter.v) && inside(fCenter.h);
}

dng_point_real64 dng_warp_params::EvaluateTangential(uint32_t, double, const dng_point_real64&,
                                                     const dng_point_real64&) const {
  // A model without a tangential part can leave this as it is; calling it is then a program error.
  ThrowProgramError();
}
