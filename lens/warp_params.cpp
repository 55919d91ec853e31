/*
 * Maps normalised destination radii to source radii for each lens model and bounds how far apart
 * the fetches can get. Evaluate gives the source radius, while EvaluateRatio takes the squared
 * radius and gives source over destination, so a change to one formula must be made in the other.
 * The gap methods call these evaluators at chosen points and keep the largest difference over the
 * planes. Vector lengths are tested by IsValid, not by the constructors.
 */
#include "lens/warp_params.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"

namespace {

void copy_rows(uint32_t planes, const dng_vector from[], dng_vector to[]) {
  // Tested before the first write, because the destination rows are member arrays of
  // kMaxColorPlanes entries.
  if (planes > dng_warp_params::kMaxColorPlanes) ThrowProgramError("Invalid warp parameter plane count");
  for (uint32_t plane = 0; plane < planes; ++plane) to[plane] = from[plane];
}

void propagate(dng_vector rows[], uint32_t from, uint32_t to) {
  if (to > dng_warp_params::kMaxColorPlanes) ThrowProgramError("Invalid warp parameter plane count");
  // Plane 0 is the source for every added plane. When `to` is not above `from`, nothing is copied.
  for (uint32_t plane = from; plane < to; ++plane) rows[plane] = rows[0];
}

bool counts_are(uint32_t planes, const dng_vector rows[], uint32_t count) {
  for (uint32_t plane = 0; plane < planes; ++plane)
    if (rows[plane].Count() != count) return false;
  return true;
}

// The largest over the planes of max(0, f(g), f(1) - f(1 - g)) and `extra` for each plane.
template <typename Params, typename Extra>
double largest_gap(const Params& params, double g, Extra&& extra) {
  double result = 0.0;
  for (uint32_t plane = 0; plane < params.fPlanes; ++plane) {
    // These are the two ends of the range of t in f(t + g) - f(t), given f(0) = 0. For f = r + 0.1
    // r^3 and g = 0.1 they are 0.1001 at the centre and 1.1 - 0.9729 = 0.1271 at the rim, so the
    // rim wins.
    double gap = std::max({0.0, params.Evaluate(plane, g),
                           params.Evaluate(plane, 1.0) - params.Evaluate(plane, 1.0 - g)});
    gap = std::max(gap, extra(plane));
    result = std::max(result, gap);
  }
  return result;
}

}  // namespace

// ----- rectilinear

qv_dng_warp_params_rectilinear::qv_dng_warp_params_rectilinear(uint32_t planes,
                                                               const dng_vector radial[],
                                                               const dng_vector tangential[],
                                                               const dng_point_real64& center)
    : dng_warp_params(planes, center) {
  copy_rows(planes, radial, fRadParams);
  copy_rows(planes, tangential, fTanParams);
}

bool qv_dng_warp_params_rectilinear::IsRadNOP(uint32_t plane) const {
  const dng_vector& k = fRadParams[plane];
  return k[0] == 1.0 && k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0;
}

bool qv_dng_warp_params_rectilinear::IsTanNOP(uint32_t plane) const {
  return fTanParams[plane][0] == 0.0 && fTanParams[plane][1] == 0.0;
}

bool qv_dng_warp_params_rectilinear::IsValid() const {
  // Radial vectors need exactly four entries, while tangential ones may be longer than the two
  // that are read.
  if (!dng_warp_params::IsValid() || !counts_are(fPlanes, fRadParams, 4)) return false;
  for (uint32_t plane = 0; plane < fPlanes; ++plane)
    if (fTanParams[plane].Count() < 2) return false;
  return true;
}

void qv_dng_warp_params_rectilinear::PropagateToAllPlanes(uint32_t planes) {
  propagate(fRadParams, fPlanes, planes);
  propagate(fTanParams, fPlanes, planes);
  // Set last, since both calls above need the old count as their first plane to fill.
  fPlanes = planes;
}

double qv_dng_warp_params_rectilinear::Evaluate(uint32_t plane, double r) const {
  return r * EvaluateRatio(plane, r * r);
}

double qv_dng_warp_params_rectilinear::EvaluateRatio(uint32_t plane, double r2) const {
  const dng_vector& k = fRadParams[plane];
  // Nested form in r^2, which needs no square root. With k0 = 1, k1 = 0.1 and r = 0.5 the ratio is
  // 1.025, so Evaluate gives 0.5125.
  return k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
}

dng_point_real64 qv_dng_warp_params_rectilinear::EvaluateTangential(
    uint32_t plane, double r2, const dng_point_real64& diff, const dng_point_real64& diffSqr) const {
  const double kt0 = fTanParams[plane][0];
  const double kt1 = fTanParams[plane][1];
  const double dvdh = 2.0 * diff.v * diff.h;
  // The result is (row, column), and each coefficient feeds both axes. With kt0 = 0.01, kt1 = 0
  // and diff (0.5, 0.5), r2 is 0.5 and the shift is (0.01, 0.005).
  return {kt0 * (r2 + 2.0 * diffSqr.v) + kt1 * dvdh, kt1 * (r2 + 2.0 * diffSqr.h) + kt0 * dvdh};
}

double qv_dng_warp_params_rectilinear::MaxSrcRadiusGap(double g) const {
  // largest_gap handles the two ends of the range; the lambda adds candidates from inside it. With
  // k2 and k3 both zero it adds none, because the gap's slope is then zero only at t = -g / 2,
  // outside the range.
  return largest_gap(*this, g, [&](uint32_t plane) {
    const double k1 = fRadParams[plane][1];
    const double k2 = fRadParams[plane][2];
    const double k3 = fRadParams[plane][3];
    // Where the gap Evaluate(t + g) - Evaluate(t) has its turning points.
    double points[4];
    int count = 0;
    if (k3 != 0.0) {
      // Setting the slope of the gap to zero leaves, with u = t + g / 2, a quadratic in u^2 whose
      // discriminant is proportional to d. A negative d means there is no real turning point.
      const double d = 25.0 * k2 * k2 - 63.0 * k1 * k3 + 35.0 * g * g * k2 * k3 +
                       49.0 * g * g * g * g * k3 * k3;
      if (d >= 0.0) {
        const double a = -20.0 * k2 * k3 - 35.0 * g * g * k3 * k3;
        const double s = 4.0 * k3 * std::sqrt(d);
        const double scale = std::sqrt(21.0) / (42.0 * k3);
        // Each root for u^2 gives two values of t mirrored about -g / 2, so two roots fill at most
        // the four slots. Both signs are kept because scale is negative when k3 is.
        for (const double inner : {a - s, a + s}) {
          if (inner < 0.0) continue;
          points[count++] = -g / 2.0 + scale * std::sqrt(inner);
          points[count++] = -g / 2.0 - scale * std::sqrt(inner);
        }
      }
    } else if (k2 != 0.0) {
      const double d = 25.0 * (-6.0 * k1 * k2 - 5.0 * g * g * k2);
      if (d >= 0.0) {
        points[count++] = 0.1 * k2 * (-5.0 * g * k2 + std::sqrt(d));
        points[count++] = 0.1 * k2 * (-5.0 * g * k2 - std::sqrt(d));
      }
    }
    double gap = 0.0;
    for (int i = 0; i < count; ++i) {
      const double t = points[i];
      // Both t and t + g have to lie between 0 and 1; the ends themselves are already covered by
      // largest_gap.
      if (t > 0.0 && t < 1.0 - g) gap = std::max(gap, Evaluate(plane, t + g) - Evaluate(plane, t));
    }
    return gap;
  });
}

dng_point_real64 qv_dng_warp_params_rectilinear::MaxSrcTanGap(const dng_point_real64& minDst,
                                                              const dng_point_real64& maxDst) const {
  dng_point_real64 result;
  for (uint32_t plane = 0; plane < fPlanes; ++plane) {
    double lowV = INFINITY, highV = -INFINITY, lowH = INFINITY, highH = -INFINITY;
    // Zero joins the limits because the squared terms turn there. It is tried even when the area
    // does not contain it, which can only widen the spread.
    for (const double v : {minDst.v, maxDst.v, 0.0}) {
      for (const double h : {minDst.h, maxDst.h, 0.0}) {
        const dng_point_real64 t = EvaluateTangential(plane, v * v + h * h, {v, h}, {v * v, h * h});
        lowV = std::min(lowV, t.v);
        highV = std::max(highV, t.v);
        lowH = std::min(lowH, t.h);
        highH = std::max(highH, t.h);
      }
    }
    // Spread per axis, not the largest shift: with kt0 = 0.01, kt1 = 0 and limits of -1 and 1, the
    // row shift runs from 0 to 0.04 and the column shift from -0.02 to 0.02, so both gaps are
    // 0.04.
    result.v = std::max(result.v, highV - lowV);
    result.h = std::max(result.h, highH - lowH);
  }
  return result;
}

// ----- radial-only models

qv_radial_warp_params::qv_radial_warp_params(uint32_t planes, const dng_vector radial[],
                                             const dng_point_real64& center)
    : dng_warp_params(planes, center) {
  copy_rows(planes, radial, fRadParams);
}

bool qv_radial_warp_params::IsRadNOP(uint32_t plane) const {
  const dng_vector& k = fRadParams[plane];
  return k[0] == 1.0 && k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0;
}

void qv_radial_warp_params::PropagateToAllPlanes(uint32_t planes) {
  propagate(fRadParams, fPlanes, planes);
  fPlanes = planes;
}

double qv_radial_warp_params::BoundaryGap(double g) const {
  // The extra term is 0, so only the two ends of the radius range count.
  return largest_gap(*this, g, [](uint32_t) { return 0.0; });
}

bool qv_radial_warp_params::HasRadialCount(uint32_t count) const {
  return dng_warp_params::IsValid() && counts_are(fPlanes, fRadParams, count);
}

bool qv_lcp_warp_params_fisheye::IsValid() const { return HasRadialCount(4); }

double qv_lcp_warp_params_fisheye::Evaluate(uint32_t plane, double r) const {
  const dng_vector& k = fRadParams[plane];
  // The polynomial works on the angle, so r = 1 enters as about 0.785. Only k0 to k2 take part,
  // though IsValid asks for four entries.
  const double t = std::atan(r);
  const double t2 = t * t;
  return t * (k[0] + t2 * (k[1] + t2 * k[2]));
}

double qv_lcp_warp_params_fisheye::EvaluateRatio(uint32_t plane, double r2) const {
  // Avoids 0 / 0 at the centre; the cutoff is a radius of one millionth.
  if (r2 < 1e-12) return 1.0;
  const double r = std::sqrt(r2);
  return Evaluate(plane, r) / r;
}

double qv_lcp_warp_params_fisheye::MaxSrcRadiusGap(double g) const {
  // Written as a negated test so that NaN is rejected too.
  if (!(g > 0.0)) ThrowProgramError("maxDstGap must be positive.");
  constexpr int kSamples = 128;
  double result = 0.0;
  for (uint32_t plane = 0; plane < fPlanes; ++plane)
    for (int i = 0; i < kSamples; ++i) {
      // Samples run from t = 0 to t = 1 - g with both ends included, so the last one compares 1 -
      // g with 1. For g = 0.5 they are about 0.0039 apart.
      const double t = (1.0 - g) / (kSamples - 1) * i;
      result = std::max(result, Evaluate(plane, t + g) - Evaluate(plane, t));
    }
  return result;
}

bool qv_dng_warp_params_linear::IsValid() const { return HasRadialCount(1); }

double qv_dng_warp_params_linear::Evaluate(uint32_t plane, double r) const {
  return r * fRadParams[plane][0];
}

double qv_dng_warp_params_linear::EvaluateRatio(uint32_t plane, double r2) const {
  // A source radius of 0 follows at the centre whatever the ratio is.
  return r2 == 0.0 ? 0.0 : fRadParams[plane][0];
}

double qv_dng_warp_params_ptlens::Evaluate(uint32_t plane, double r) const {
  const dng_vector& k = fRadParams[plane];
  return r * (k[0] + r * (k[3] + r * (k[2] + r * k[1])));
}

double qv_dng_warp_params_ptlens::EvaluateRatio(uint32_t plane, double r2) const {
  if (r2 <= 0.0) return 0.0;
  const dng_vector& k = fRadParams[plane];
  // The odd powers of r need the root here, unlike in the simple distortion below.
  const double r = std::sqrt(r2);
  return k[0] + r * (k[3] + r * (k[2] + r * k[1]));
}

double qv_dng_warp_params_ptlens_simple_distort::Evaluate(uint32_t plane, double r) const {
  // k1 is ignored. With k0 = 0.9 and k2 = 0.1, radius 1 stays at 1 while 0.5 maps to 0.4625.
  return r * (fRadParams[plane][0] + fRadParams[plane][2] * r * r);
}

double qv_dng_warp_params_ptlens_simple_distort::EvaluateRatio(uint32_t plane, double r2) const {
  if (r2 <= 0.0) return 0.0;
  return fRadParams[plane][0] + fRadParams[plane][2] * r2;
}
