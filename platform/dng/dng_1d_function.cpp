/*
 * Computes exposure and tone curves. The exposure constructors turn their parameters into
 * coefficients once, leaving Evaluate() to pick a segment and apply its formula. The spline
 * collects points, solves for second derivatives and then interpolates, and the default tone curve
 * wraps one with fixed points. dng_1d_table samples any of these through the base class.
 */
#include "platform/dng/dng_1d_function.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"

const dng_1d_identity& dng_1d_identity::Get() {
  static const dng_1d_identity identity;
  return identity;
}

dng_function_exposure_ramp::dng_function_exposure_ramp(double white, double black) {
  const double slope = 1.0 / (white - black);
  if (!std::isfinite(white) || !std::isfinite(black) || !(white > black) ||
      !std::isfinite(slope) || !std::isfinite(1.0 / slope))
    return;
  constexpr double kMaxCurveX = 0.5;
  constexpr double kMaxCurveY = 1.0 / 16.0;
  fSlope = slope;
  fBlack = black;
  fRadius = std::min(fBlack * kMaxCurveX, kMaxCurveY / fSlope);
  // This scale makes the quadratic meet the line in value and slope at black + radius. With white
  // 1 and black 0.2 the slope is 1.25, the radius 0.05 and the scale 6.25; at x = 0.25 both pieces
  // give 0.0625.
  fQScale = fRadius > 0.0 ? fSlope / (4.0 * fRadius) : 0.0;
}

double dng_function_exposure_ramp::Evaluate(double x) const {
  if (x <= fBlack - fRadius) return 0.0;
  if (x >= fBlack + fRadius) return std::min((x - fBlack) * fSlope, 1.0);
  const double y = x - (fBlack - fRadius);
  return fQScale * y * y;
}

dng_function_exposure_tone::dng_function_exposure_tone(double exposure) {
  // Written as a negation so that a NaN exposure is also the identity.
  if (!(exposure < 0.0)) return;
  fIsNOP = false;
  fSlope = std::pow(2.0, exposure);
  // The three coefficients solve three conditions: value and slope match the line at 0.25, and the
  // result at 1 is 1. For exposure -1 the slope is 0.5, a is 8/9, and b and c are 1/18, which
  // gives 0.125 at 0.25, as the line does.
  a = 16.0 / 9.0 * (1.0 - fSlope);
  b = fSlope - 0.5 * a;
  c = 1.0 - a - b;
}

double dng_function_exposure_tone::Evaluate(double x) const {
  if (fIsNOP) return x;
  if (x <= 0.25) return x * fSlope;
  return (a * x + b) * x + c;
}

void dng_spline_solver::Add(double x, double y) {
  X.push_back(x);
  Y.push_back(y);
}

void dng_spline_solver::Solve() {
  const size_t n = X.size();
  S.assign(n, 0.0);
  // Fewer than three points leave the second derivatives 0, so Evaluate() draws a straight line.
  if (n < 3) return;
  // Tridiagonal system of the natural spline: second derivatives 0 at both ends.
  std::vector<double> diagonal(n, 0.0), rhs(n, 0.0);
  // The gaps are divisors, so neighbouring points need different x.
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h0 = X[i] - X[i - 1];
    const double h1 = X[i + 1] - X[i];
    diagonal[i] = 2.0 * (h0 + h1);
    rhs[i] = 6.0 * ((Y[i + 1] - Y[i]) / h1 - (Y[i] - Y[i - 1]) / h0);
  }
  // Forward elimination starts at row 2, because row 1 couples only to S[0], which is 0.
  for (size_t i = 2; i + 1 < n; ++i) {
    const double factor = (X[i] - X[i - 1]) / diagonal[i - 1];
    diagonal[i] -= factor * (X[i] - X[i - 1]);
    rhs[i] -= factor * rhs[i - 1];
  }
  // Back substitution runs from the last inner point, using the 0 already stored at the far end.
  for (size_t i = n - 2; i >= 1; --i) {
    S[i] = (rhs[i] - (X[i + 1] - X[i]) * S[i + 1]) / diagonal[i];
  }
}

double dng_spline_solver::Evaluate(double x) const {
  const size_t n = X.size();
  if (n == 0) return x;
  if (x <= X.front()) return Y.front();
  if (x >= X.back()) return Y.back();
  // With x strictly between the ends, j is the first point beyond x and lies in 1 .. n - 1, so i
  // is valid too.
  const size_t j = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), x) - X.begin());
  const size_t i = j - 1;
  const double h = X[j] - X[i];
  const double a = (X[j] - x) / h;
  const double b = (x - X[i]) / h;
  // Both cubic terms vanish where a or b is 1, so the curve passes through its points.
  const double second = S.empty() ? 0.0 : ((a * a * a - a) * S[i] + (b * b * b - b) * S[j]);
  return a * Y[i] + b * Y[j] + second * h * h / 6.0;
}

dng_default_tone_curve::dng_default_tone_curve() {
  constexpr double kPoints[][2] = {{0.0, 0.0},    {0.0625, 0.0550}, {0.25, 0.3000},
                                   {0.50, 0.6300}, {0.75, 0.8700},  {1.0, 1.0}};
  for (const auto& point : kPoints) fSpline.Add(point[0], point[1]);
  fSpline.Solve();
}

const dng_default_tone_curve& dng_default_tone_curve::Get() {
  static const dng_default_tone_curve curve;
  return curve;
}

void dng_1d_table::Initialize(const dng_1d_function& function) {
  fTable.resize(kTableSize + 1);
  for (uint32_t i = 0; i <= kTableSize; ++i) {
    const double y = function.Evaluate(static_cast<double>(i) / kTableSize);
    fTable[i] = static_cast<float>(std::isfinite(y) ? y : 0.0);
  }
}

float dng_1d_table::Interpolate(float x) const {
  if (fTable.empty()) ThrowProgramError("dng_1d_table used before Initialize");
  // Written so that NaN lands on 0 as well.
  const float limited = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
  const float y = limited * static_cast<float>(kTableSize);
  // At x = 1, y is 4096; capping the index at 4095 makes the fraction 1 and returns the last
  // sample without reading past it.
  const auto index = std::min(static_cast<uint32_t>(y), kTableSize - 1);
  const float fract = y - static_cast<float>(index);
  return fTable[index] * (1.0f - fract) + fTable[index + 1] * fract;
}

void dng_1d_table::Process(float* run, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) run[i] = Interpolate(run[i]);
}
