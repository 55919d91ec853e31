/*
 * Fits radial curves by least squares and installs finished coefficients as warp or vignette
 * records. The fit accumulates normal equations over the points and leaves solving to
 * solve_linear_system_2. Each store fills a zeroed record and hands it over last, so a failed
 * allocation replaces the old record with none.
 */
#include "rawdecoder/tiff/radial_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rawdecoder/image_info.h"
#include "rawdecoder/lens_correction_data.h"
#include "rawdecoder/record_heap.h"
#include "rawdecoder/tiff/linear_solvers.h"

std::optional<RadialCoefficients> fit_odd_polynomial(std::span<const double> t,
                                                     std::span<const double> target) {
  double a[16] = {}, b[4] = {}, x[4] = {};
  // The shorter span sets the number of points; a point at t = 0 adds nothing, as its whole row is
  // zero.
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

void store_warp(_QVImageInfo* info, std::span<const RadialCoefficients> planes, double cx,
                double cy, bool post_trim) {
  HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
  // Set even when the allocation failed, so the flag can change while the warp becomes null.
  info->dng_warp_data_post_trim = post_trim;
  if (warp) {
    warp->warp_model = kWarpModelRectilinear;
    warp->plane_count = static_cast<uint8_t>(planes.size());
    for (size_t p = 0; p < planes.size() && p < 3; ++p) {
      std::copy(planes[p].begin(), planes[p].end(), warp->radial_coefficients[p]);
    }
    warp->optical_center[0] = cx;
    warp->optical_center[1] = cy;
  }
  replace_block(info->dng_warp_data, std::move(warp));
}

void store_vignette(_QVImageInfo* info, const std::array<double, 5>& k, double cx, double cy) {
  HeapObject<_DNG_VignetteData> vignette = heap_object_zeroed<_DNG_VignetteData>();
  if (vignette) {
    std::copy(k.begin(), k.end(), vignette->vignette_coefficients);
    vignette->optical_center[0] = cx;
    vignette->optical_center[1] = cy;
  }
  replace_block(info->dng_vignette_data, std::move(vignette));
}
