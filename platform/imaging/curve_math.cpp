#include "platform/imaging/curve_math.h"

#include <algorithm>

namespace {

size_t knot_count(std::span<const double> x, std::span<const double> y) {
  return std::min(x.size(), y.size());
}

// The parabola through knots p, p + 1 and p + 2 at X, in Newton form; 0 unless their
// abscissas strictly increase.
double parabola(std::span<const double> x, std::span<const double> y, size_t p, double X) {
  if (!(x[p] < x[p + 1] && x[p + 1] < x[p + 2])) return 0.0;
  const double s1 = (y[p + 1] - y[p]) / (x[p + 1] - x[p]);
  const double s2 = (y[p + 2] - y[p]) / (x[p + 2] - x[p]);
  const double q = (s2 - s1) / (x[p + 2] - x[p + 1]);
  return y[p] + (X - x[p]) * (s1 + (X - x[p + 1]) * q);
}

}  // namespace

double curve_value_at(std::span<const double> x, std::span<const double> y, double X) {
  const size_t n = knot_count(x, y);
  if (n < 3) return 0.0;
  size_t k = n - 2;
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (x[i + 1] > X) {
      k = i;
      break;
    }
  }
  const double left = k >= 1 ? parabola(x, y, k - 1, X) : 0.0;
  const double right = k + 2 < n ? parabola(x, y, k, X) : 0.0;
  if (k == 0) return right;
  if (k == n - 2) return left;
  const double width = x[k + 1] - x[k];
  if (!(width > 0.0)) return left;
  return ((x[k + 1] - X) * left + (X - x[k]) * right) / width;
}

std::optional<std::vector<double>> spline_second_derivatives(std::span<const double> x,
                                                             std::span<const double> y,
                                                             int32_t start, int32_t end,
                                                             double start_value, double end_value) {
  const size_t n = knot_count(x, y);
  if (n < 2) return std::nullopt;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!(x[i] < x[i + 1])) return std::nullopt;
  }
  std::vector<double> h(n - 1), slope(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    slope[i] = (y[i + 1] - y[i]) / h[i];
  }
  std::vector<double> sub(n, 0.0), diag(n, 0.0), super(n, 0.0), rhs(n, 0.0);
  switch (start) {
    case kSplineEqualCurvature:
      diag[0] = 1.0;
      super[0] = -1.0;
      break;
    case kSplineSlope:
      diag[0] = h[0] / 3.0;
      super[0] = h[0] / 6.0;
      rhs[0] = slope[0] - start_value;
      break;
    case kSplineCurvature:
      diag[0] = 1.0;
      rhs[0] = start_value;
      break;
    default:
      return std::nullopt;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    sub[i] = h[i - 1] / 6.0;
    diag[i] = (x[i + 1] - x[i - 1]) / 3.0;
    super[i] = h[i] / 6.0;
    rhs[i] = slope[i] - slope[i - 1];
  }
  const size_t last = n - 1;
  switch (end) {
    case kSplineEqualCurvature:
      sub[last] = -1.0;
      diag[last] = 1.0;
      break;
    case kSplineSlope:
      sub[last] = h[last - 1] / 6.0;
      diag[last] = h[last - 1] / 3.0;
      rhs[last] = end_value - slope[last - 1];
      break;
    case kSplineCurvature:
      diag[last] = 1.0;
      rhs[last] = end_value;
      break;
    default:
      return std::nullopt;
  }
  // Both ends asking for equal curvature of a single segment leaves the system singular.
  if (n == 2 && start == kSplineEqualCurvature && end == kSplineEqualCurvature) {
    return std::vector<double>(2, 0.0);
  }
  if (std::find(diag.begin(), diag.end(), 0.0) != diag.end()) return std::nullopt;
  for (size_t j = 1; j < n; ++j) {
    const double m = -sub[j] / diag[j - 1];
    diag[j] += m * super[j - 1];
    rhs[j] += m * rhs[j - 1];
  }
  rhs[last] /= diag[last];
  for (size_t j = last; j-- > 0;) rhs[j] = (rhs[j] - super[j] * rhs[j + 1]) / diag[j];
  return rhs;
}
