/*
 * Evaluates the two filter curves from which the resampling weight tables are built, each held in
 * one function-local static that is constructed on first use.
 */
#include "lens/resample_kernels.h"

#include <cmath>
#include <numbers>

const qv_dng_resample_ginseng& qv_dng_resample_ginseng::Get() {
  static const qv_dng_resample_ginseng kernel;
  return kernel;
}

double qv_dng_resample_ginseng::Evaluate(double x) const {
  if (x == 0.0) return 1.0;
  constexpr double pi = std::numbers::pi;
  const double sinc = std::sin(pi * x) / (pi * x);
  const double u = x / 3.0;
  // J1(pi u) / u tends to pi / 2 as u goes to 0.
  const double window = u == 0.0 ? pi / 2.0 : std::cyl_bessel_j(1.0, pi * std::fabs(u)) / std::fabs(u);
  return sinc * window;
}

const qv_dng_resample_robidoux_sharp& qv_dng_resample_robidoux_sharp::Get() {
  static const qv_dng_resample_robidoux_sharp kernel;
  return kernel;
}

double qv_dng_resample_robidoux_sharp::Evaluate(double x) const {
  const double a = std::fabs(x);
  // The pieces meet at about 0.0437 for a = 1, and the second falls to 0 at a = 2, so the curve
  // has no step at either joint.
  if (a < 1.0) return (1.2379999999999998 * a - 2.1069999999999998) * a * a + 0.9126666666666666;
  if (a < 2.0)
    return ((-0.4126666666666667 * a + 2.1069999999999998) * a - 3.4760000000000004) * a +
           1.8253333333333333;
  return 0.0;
}
