/*
 * Finds by interval arithmetic how far each output channel of the last matrix can reach, narrowing
 * matrix and offset to float on the way, and has shaper::outputCurves tabulate the inverse curves
 * over that range.
 */
#include "color/matrix_output_stage.h"

#include <algorithm>
#include <cmath>

#include "color/matrix_shaper_parts.h"

bool matrixOutputStage(cmsHPROFILE to, const cmsMAT3& whole, const cmsVEC3& whole_offset,
                         const std::array<double, 3>& low, const std::array<double, 3>& high,
                         std::array<float, 9>* matrix, std::array<float, 3>* offset,
                         std::array<std::vector<float>, 3>* output) {
  std::array<double, 3> reach_low{}, reach_high{};
  for (int r = 0; r < 3; ++r) {
    reach_low[r] = whole_offset.n[r];
    reach_high[r] = whole_offset.n[r];
    for (int c = 0; c < 3; ++c) {
      const double m = whole.v[r].n[c];
      if (!std::isfinite(m)) return false;
      (*matrix)[3 * r + c] = static_cast<float>(m);
      // A negative coefficient swaps the ends: m = -0.5 over [0, 1] adds -0.5 to the low and 0 to
      // the high.
      reach_low[r] += std::min(m * low[c], m * high[c]);
      reach_high[r] += std::max(m * low[c], m * high[c]);
    }
    (*offset)[r] = static_cast<float>(whole_offset.n[r]);
  }
  return shaper::outputCurves(to, reach_low, reach_high, output);
}
