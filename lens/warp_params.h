#pragma once

#include <cstdint>

#include "platform/dng/dng_warp_params.h"

// The lens models a warp can follow. Each holds per plane a radial vector k0..k3 (the
// rectilinear model also a tangential one, kt0 and kt1); r is a normalised radius.

// r (k0 + k1 r^2 + k2 r^4 + k3 r^6) plus the tangential terms.
class qv_dng_warp_params_rectilinear : public dng_warp_params {
 public:
  qv_dng_warp_params_rectilinear(uint32_t planes, const dng_vector radial[],
                                 const dng_vector tangential[], const dng_point_real64& center);

  bool IsRadNOP(uint32_t plane) const override;
  bool IsTanNOP(uint32_t plane) const override;
  bool IsValid() const override;
  void PropagateToAllPlanes(uint32_t planes) override;
  double Evaluate(uint32_t plane, double r) const override;
  double EvaluateRatio(uint32_t plane, double r2) const override;
  dng_point_real64 EvaluateTangential(uint32_t plane, double r2, const dng_point_real64& diff,
                                      const dng_point_real64& diffSqr) const override;
  double MaxSrcRadiusGap(double dstGap) const override;
  dng_point_real64 MaxSrcTanGap(const dng_point_real64& minDst,
                                const dng_point_real64& maxDst) const override;

  dng_vector fRadParams[kMaxColorPlanes];
  dng_vector fTanParams[kMaxColorPlanes];
};

// The models with radial terms only.
class qv_radial_warp_params : public dng_warp_params {
 public:
  qv_radial_warp_params(uint32_t planes, const dng_vector radial[], const dng_point_real64& center);

  bool IsRadNOP(uint32_t plane) const override;
  bool IsTanNOP(uint32_t) const override { return true; }
  void PropagateToAllPlanes(uint32_t planes) override;
  dng_point_real64 MaxSrcTanGap(const dng_point_real64&, const dng_point_real64&) const override {
    return {};
  }

  dng_vector fRadParams[kMaxColorPlanes];

 protected:
  // max(0, Evaluate(g), Evaluate(1) - Evaluate(1 - g)), the largest over the planes.
  double BoundaryGap(double g) const;
  bool HasRadialCount(uint32_t count) const;
};

// t (k0 + k1 t^2 + k2 t^4) with t = atan(r); never a no-op.
class qv_lcp_warp_params_fisheye : public qv_radial_warp_params {
 public:
  using qv_radial_warp_params::qv_radial_warp_params;
  bool IsRadNOP(uint32_t) const override { return false; }
  bool IsValid() const override;
  double Evaluate(uint32_t plane, double r) const override;
  double EvaluateRatio(uint32_t plane, double r2) const override;
  // Fails with "maxDstGap must be positive." for a gap of 0 or less.
  double MaxSrcRadiusGap(double dstGap) const override;
};

// r k0: one scale per plane.
class qv_dng_warp_params_linear : public qv_radial_warp_params {
 public:
  using qv_radial_warp_params::qv_radial_warp_params;
  bool IsRadNOP(uint32_t plane) const override { return fRadParams[plane][0] == 1.0; }
  bool IsValid() const override;
  double Evaluate(uint32_t plane, double r) const override;
  double EvaluateRatio(uint32_t plane, double r2) const override;
  double MaxSrcRadiusGap(double dstGap) const override { return BoundaryGap(dstGap); }
};

// The PTLens-style models: three coefficients count, and source gaps by the boundary rule
// over twice the destination gap.
class qv_ptlens_family_params : public qv_radial_warp_params {
 public:
  using qv_radial_warp_params::qv_radial_warp_params;
  bool IsValid() const override { return HasRadialCount(3); }
  double MaxSrcRadiusGap(double dstGap) const override { return BoundaryGap(2.0 * dstGap); }
};

// r (k0 + k3 r + k2 r^2 + k1 r^3).
class qv_dng_warp_params_ptlens : public qv_ptlens_family_params {
 public:
  using qv_ptlens_family_params::qv_ptlens_family_params;
  double Evaluate(uint32_t plane, double r) const override;
  double EvaluateRatio(uint32_t plane, double r2) const override;
};

// r (k0 + k2 r^2): the manual distortion.
class qv_dng_warp_params_ptlens_simple_distort : public qv_ptlens_family_params {
 public:
  using qv_ptlens_family_params::qv_ptlens_family_params;
  double Evaluate(uint32_t plane, double r) const override;
  double EvaluateRatio(uint32_t plane, double r2) const override;
};
