/*
 * Turns a shading table into radial vignetting coefficients. fit sums up the normal equations of a
 * five-term polynomial in the squared radius and solves them; fit_olympus_shading stores a
 * successful result and then gives up the table.
 */
#include "rawdecoder/identify/olympus_shading_fit.h"

#include <algorithm>
#include <array>

#include "rawdecoder/makernotes/linear_solvers.h"
#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr int kCoefficients = 5;
constexpr double kCentre = 0.5;

bool fit(const uint16_t* s, uint32_t n, std::array<double, kCoefficients>& k) {
  // At least five samples keep n - 1 from being zero, and refusing zero values protects the
  // division by s[i].
  if (s == nullptr || n < kCoefficients || std::find(s, s + n, 0) != s + n) return false;
  double a[kCoefficients * kCoefficients] = {}, b[kCoefficients] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const double r2 = (double(i) / double(n - 1)) * (double(i) / double(n - 1));
    double row[kCoefficients];
    row[0] = r2;
    for (int j = 1; j < kCoefficients; ++j) row[j] = row[j - 1] * r2;
    // s[0] = 1000 and s[i] = 2000 give 0.5. Sample 0 has radius 0 and falloff 0, so it adds
    // nothing to the sums.
    const double y = 1.0 - double(s[0]) / double(s[i]);
    for (int j = 0; j < kCoefficients; ++j) {
      for (int m = 0; m < kCoefficients; ++m) a[j * kCoefficients + m] += row[j] * row[m];
      b[j] += row[j] * y;
    }
  }
  return solve_linear_system(kCoefficients, a, b, k.data());
}

}  // namespace

void fit_olympus_shading(_QVImageInfo* info) {
  std::array<double, kCoefficients> k{};
  if (fit(info->olympus.olympus_shading_table, info->olympus.olympus_shading_count, k)) {
    store_vignette(info, k, kCentre, kCentre);
  }
  release_block(info->olympus.olympus_shading_table);
  info->olympus.olympus_shading_count = 0;
}
