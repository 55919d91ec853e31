/*
 * Turns sampled lens-correction points into polynomial coefficients and writes them to the image
 * record. Each fit sums the normal equations of its rows and hands the small square system to
 * solve_linear_system_2. frame_filling_term searches for a linear coefficient by trial instead,
 * keeping the higher ones given. The two store functions build a fresh record and swap it in for
 * the one held.
 */
#include "rawdecoder/makernotes/radial_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rawdecoder/makernotes/linear_solvers.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

std::optional<RadialCoefficients> fit_odd_polynomial(std::span<const double> t,
                                                     std::span<const double> target) {
  double a[16] = {}, b[4] = {}, x[4] = {};
  // Points past the end of the shorter span are ignored. With no points at all, a and b stay zero.
  for (size_t i = 0; i < t.size() && i < target.size(); ++i) {
    const double row[4] = {t[i], std::pow(t[i], 3), std::pow(t[i], 5), std::pow(t[i], 7)};
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) a[j * 4 + k] += row[j] * row[k];
      b[j] += row[j] * target[i];
    }
  }
  if (!solve_linear_system_2(4, a, b, x)) return std::nullopt;
  return RadialCoefficients{x[0], x[1], x[2], x[3]};
}

std::optional<VignetteCoefficients> fit_even_polynomial(std::span<const double> r,
                                                        std::span<const double> target) {
  double a[25] = {}, b[5] = {}, x[5] = {};
  for (size_t i = 0; i < r.size() && i < target.size(); ++i) {
    const double row[5] = {r[i] * r[i], std::pow(r[i], 4), std::pow(r[i], 6), std::pow(r[i], 8),
                           std::pow(r[i], 10)};
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k < 5; ++k) a[j * 5 + k] += row[j] * row[k];
      b[j] += row[j] * target[i];
    }
  }
  if (!solve_linear_system_2(5, a, b, x)) return std::nullopt;
  return VignetteCoefficients{x[0], x[1], x[2], x[3], x[4]};
}

namespace {

// c[0] is not read: the trial value a takes its place.
double power_sum(double a, const RadialCoefficients& c, double r) {
  return a * r + c[1] * std::pow(r, 3) + c[2] * std::pow(r, 5) + c[3] * std::pow(r, 7);
}

}  // namespace

double frame_filling_term(const RadialCoefficients& c, double w, double h, double tolerance) {
  // For 6000 x 4000, d is about 3605.6, so rh is about 0.555 and rw about 0.832; the corner is at
  // 1.
  const double d = std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
  const double rh = (h / 2) / d, rw = (w / 2) / d;
  double lo = 0.001, hi = 2.0;
  do {
    const double a = (lo + hi) * 0.5;
    // A larger a raises all three sums, so once a trial fails every larger one fails too, which is
    // what makes halving the interval valid.
    if (power_sum(a, c, 1.0) > 1.0 || power_sum(a, c, rh) > rh || power_sum(a, c, rw) > rw) {
      hi = a;
    } else {
      lo = a;
    }
  } while (hi - lo > tolerance);
  return (lo + hi) * 0.5;
}

void store_warp(_QVImageInfo* info, std::span<const RadialCoefficients> planes, double cx,
                double cy, bool post_trim) {
  HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
  info->dng.dng_warp_data_post_trim = post_trim;
  if (warp) {
    warp->warp_model = kWarpModelRectilinear;
    warp->plane_count = static_cast<uint8_t>(planes.size());
    for (size_t p = 0; p < planes.size() && p < 3; ++p) {
      std::copy(planes[p].begin(), planes[p].end(), warp->radial_coefficients[p]);
    }
    warp->optical_center[0] = cx;
    warp->optical_center[1] = cy;
  }
  replace_block(info->dng.dng_warp_data, std::move(warp));
}

void store_vignette(_QVImageInfo* info, const VignetteCoefficients& k, double cx, double cy) {
  HeapObject<_DNG_VignetteData> vignette = heap_object_zeroed<_DNG_VignetteData>();
  if (vignette) {
    std::copy(k.begin(), k.end(), vignette->vignette_coefficients);
    vignette->optical_center[0] = cx;
    vignette->optical_center[1] = cy;
  }
  replace_block(info->dng.dng_vignette_data, std::move(vignette));
}
