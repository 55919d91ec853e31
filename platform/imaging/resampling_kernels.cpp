#include "platform/imaging/resampling_kernels.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

// The weights of every call sum to 1. A call whose weights sum to 0 (every position on a zero
// of the kernel) is left as it is rather than turned into infinities.
void normalise(std::span<float> weights) {
  float sum = 0.0f;
  for (float w : weights) sum += w;
  if (sum == 1.0f || sum == 0.0f || !std::isfinite(sum)) return;
  const float factor = 1.0f / sum;
  for (float& w : weights) w *= factor;
}

template <class Weight>
void fill(std::span<const float> positions, std::span<float> weights, Weight weight) {
  const size_t count = std::min(positions.size(), weights.size());
  for (size_t i = 0; i < count; ++i) weights[i] = static_cast<float>(weight(positions[i]));
  normalise(weights.first(count));
}

// The piecewise kernels test their intervals on the signed position: [-2, -1) and [1, 2) are
// outer pieces, [-1, 1) the inner one, so -2 lies in a piece and 2 does not.
bool within(double x, double bound) { return x >= 0 ? x < bound : -x <= bound; }

// Half the count; never 0, so that a window divides by something.
double half_count(size_t count) { return count < 2 ? 1.0 : static_cast<double>(count) * 0.5; }

}  // namespace

void blackman_sinc_kernel(std::span<const float> positions, std::span<float> weights) {
  const double n = std::floor(half_count(positions.size()));
  fill(positions, weights, [n](float x) {
    const double c = std::cos(kPi * std::fabs(static_cast<double>(x)) / n);
    return sinc(x) * (0.34 + 0.5 * c + 0.16 * c * c);
  });
}

void lanczos_kernel(std::span<const float> positions, std::span<float> weights) {
  const double n = half_count(positions.size());
  fill(positions, weights, [n](float x) {
    if (x == 0.0f) return 1.0;
    return sinc(x) * sinc(std::fabs(static_cast<double>(x)) / n);
  });
}

void jinc_windowed_sinc_kernel(std::span<const float> positions, std::span<float> weights) {
  const double n = half_count(positions.size());
  fill(positions, weights, [n](float x) {
    const double u = std::fabs(static_cast<double>(x)) / n;
    const double jinc = u == 0.0 ? kPi / 2.0 : std::cyl_bessel_j(1.0, kPi * u) / u;
    return sinc(x) * jinc;
  });
}

void cosine_windowed_sinc_kernel(std::span<const float> positions, std::span<float> weights) {
  const double n = half_count(positions.size());
  fill(positions, weights, [n](float x) {
    return sinc(x) * std::cos(kPi / 2.0 * std::fabs(static_cast<double>(x)) / n);
  });
}

void mitchell_netravali_kernel(std::span<const float> positions, std::span<float> weights) {
  fill(positions, weights, [](float x) {
    const float a = std::fabs(x);
    if (within(x, 1.0)) return 1.1666666f * a * a * a - 2.0f * a * a + 0.8888889f;
    if (within(x, 2.0)) return -0.3888889f * a * a * a + 2.0f * a * a - 3.3333333f * a + 1.7777778f;
    return 0.0f;
  });
}

void quadratic_bspline_kernel(std::span<const float> positions, std::span<float> weights) {
  fill(positions, weights, [](float x) {
    const double a = std::fabs(static_cast<double>(x));
    if (within(x, 0.5)) return 0.75 - a * a;
    if (within(x, 1.5)) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
  });
}

void robidoux_sharp_kernel(std::span<const float> positions, std::span<float> weights) {
  fill(positions, weights, [](float x) {
    const double a = std::fabs(static_cast<double>(x));
    if (within(x, 1.0))
      return 1.237985487600986 * a * a * a - 2.1069782314014787 * a * a + 0.9126618292003287;
    if (within(x, 2.0)) {
      return -0.41266182920032857 * a * a * a + 2.1069782314014787 * a * a -
             3.4759709752019714 * a + 1.825323658400657;
    }
    return 0.0;
  });
}
