#include "rawdecoder/makernotes/linear_solvers.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int kMaxOrder = 5;

// Normal equations from sampled radii keep their smallest pivots above 1e-8 of the magnitudes
// that went into them; a rank-deficient system leaves below 1e-14 of them (rounding noise).
constexpr double kSingularPivotRatio = 1e-12;

bool solve_gauss_jordan(int32_t n, const double* a, const double* b, double* x) {
  if (a == nullptr || b == nullptr || x == nullptr || (n != 4 && n != 5)) return false;
  const int cols = n + 1;
  // m is [A | b]; magnitude[r][c] bounds the sum of |terms| that produced m[r][c], the scale
  // its rounding error is measured against.
  std::array<std::array<double, kMaxOrder + 1>, kMaxOrder> m{};
  std::array<std::array<double, kMaxOrder + 1>, kMaxOrder> magnitude{};
  std::array<int32_t, kMaxOrder> order{};
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < n; ++c) m[i][c] = a[i * n + c];
    m[i][n] = b[i];
    for (int c = 0; c < cols; ++c) magnitude[i][c] = std::fabs(m[i][c]);
    order[i] = i;
  }

  bool solved = true;
  for (int k = 0; k < n && solved; ++k) {
    int best = k;
    for (int j = k + 1; j < n; ++j) {
      if (std::fabs(m[order[j]][k]) > std::fabs(m[order[best]][k])) best = j;
    }
    std::swap(order[k], order[best]);
    const int p = order[k];
    const double pivot = m[p][k];
    // Written so that NaN fails as well.
    if (!(std::fabs(pivot) > kSingularPivotRatio * magnitude[p][k])) {
      solved = false;
      break;
    }
    for (int c = k + 1; c < cols; ++c) {
      m[p][c] = m[p][c] / pivot;
      magnitude[p][c] = magnitude[p][c] / std::fabs(pivot);
    }
    for (int j = 0; j < n; ++j) {
      if (j == k) continue;
      const int r = order[j];
      for (int c = k + 1; c < cols; ++c) {
        m[r][c] = m[r][c] - m[r][k] * m[p][c];
        magnitude[r][c] = magnitude[r][c] + std::fabs(m[r][k]) * magnitude[p][c];
      }
    }
  }

  for (int j = 0; j < n && solved; ++j) solved = std::isfinite(m[order[j]][n]);
  for (int j = 0; j < n; ++j) x[j] = solved ? m[order[j]][n] : 0.0;
  return solved;
}

}  // namespace

bool solve_linear_system(int32_t n, const double* a, const double* b, double* x) {
  return solve_gauss_jordan(n, a, b, x);
}

bool solve_linear_system_2(int32_t n, const double* a, const double* b, double* x) {
  return solve_gauss_jordan(n, a, b, x);
}
