/*
 * Builds the convolution weights for the sharpening stages. For a Gaussian, a radius gives both a
 * side and a sigma, which together go into gaussian_taps; gaussian_square expands that row where a
 * full kernel is wanted. The hybrid kernels are instead looked up by level in fixed tables. The
 * functions share no mutable state.
 */
#include "develop/detail/sharpening_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

// The three distinct weights of a symmetric 3 x 3 kernel. Four corners, four edges and the centre
// add up to 1 within rounding, so flat areas keep their value.
struct CornerEdgeCentre {
  float corner, edge, centre;
};

constexpr std::array<CornerEdgeCentre, kHybridLevelMax> kHybridBlur{{
    {0.002427f, 0.004854f, 0.970874f},
    {0.004717f, 0.009434f, 0.943396f},
    {0.006897f, 0.013793f, 0.917241f},
    {0.008929f, 0.017857f, 0.892857f},
    {0.01087f, 0.021739f, 0.869565f},
    {0.019231f, 0.038462f, 0.769231f},
    {0.025641f, 0.051282f, 0.692308f},
    {0.03125f, 0.0625f, 0.625f},
    {0.035714f, 0.071429f, 0.571429f},
    {0.04f, 0.08f, 0.52f},
    {0.043478f, 0.086957f, 0.478261f},
    {0.045455f, 0.090909f, 0.454545f},
    {0.047619f, 0.095238f, 0.428571f},
    {0.05f, 0.1f, 0.4f},
    {0.055556f, 0.111111f, 0.333333f},
}};

constexpr std::array<CornerEdgeCentre, kHybridLevelMax> kHybridSharpen{{
    {-0.033333f, -0.066667f, 1.4f},
    {-0.055556f, -0.111111f, 1.666667f},
    {-0.08f, -0.16f, 1.96f},
    {-0.111111f, -0.222222f, 2.333333f},
    {-0.136364f, -0.272727f, 2.636364f},
    {-0.166667f, -0.333333f, 3.0f},
    {-0.190476f, -0.380952f, 3.285714f},
    {-0.235294f, -0.470588f, 3.823529f},
    {-0.25f, -0.5f, 4.0f},
    {-0.3125f, -0.625f, 4.75f},
    {-0.375f, -0.75f, 5.5f},
    {-0.4375f, -0.875f, 6.25f},
    {-0.5f, -1.0f, 7.0f},
    {-0.5625f, -1.125f, 7.75f},
    {-0.625f, -1.25f, 8.5f},
}};

std::array<float, 9> symmetric_kernel(const std::array<CornerEdgeCentre, kHybridLevelMax>& table,
                                      int32_t level) {
  // Clamping keeps the index inside the table: level 0 uses the first row and level 20 the
  // fifteenth.
  const CornerEdgeCentre& k = table[static_cast<size_t>(std::clamp(level, 1, kHybridLevelMax) - 1)];
  return {k.corner, k.edge, k.corner, k.edge, k.centre, k.edge, k.corner, k.edge, k.corner};
}

// Keeps sigma above zero at radius 0, where gaussian_taps would otherwise divide by zero.
constexpr double kSigmaOffset = 0.2;

}  // namespace

uint32_t gaussian_side(double radius, uint32_t cap) {
  auto k = static_cast<int64_t>(std::ceil(radius * kGaussianReach));
  // An even reach plus the centre makes the side odd: radius 1.2 gives 4.46, rounded up to 5, then
  // 6, so side 7.
  if (k % 2 != 0) ++k;
  int64_t side = k >= 4 ? k + 1 : 3;
  // The cap has to be odd too, because gaussian_taps writes 2 * (side / 2) + 1 values.
  if (cap != kGaussianSideUncapped) side = std::min<int64_t>(side, cap);
  return static_cast<uint32_t>(side);
}

double gaussian_sigma(double radius) { return radius + kSigmaOffset; }

std::vector<float> gaussian_taps(uint32_t side, double sigma) {
  std::vector<float> taps(side);
  const auto reach = static_cast<int64_t>(side / 2);
  double sum = 0;
  for (int64_t x = -reach; x <= reach; ++x) {
    const double weight = std::exp(static_cast<double>(x * x) / (-2.0 * sigma * sigma));
    taps[static_cast<size_t>(x + reach)] = static_cast<float>(weight);
    sum += weight;
  }
  // Normalising by the sum of the taps actually present keeps the total at 1 even when the cap cut
  // the tails.
  for (float& tap : taps) tap = static_cast<float>(tap / sum);
  return taps;
}

std::vector<float> gaussian_square(const std::vector<float>& taps) {
  std::vector<float> square;
  square.reserve(taps.size() * taps.size());
  for (const float row : taps)
    for (const float column : taps) square.push_back(row * column);
  return square;
}

std::array<float, 9> hybrid_blur_kernel(int32_t level) {
  return symmetric_kernel(kHybridBlur, level);
}

std::array<float, 9> hybrid_sharpen_kernel(int32_t level) {
  return symmetric_kernel(kHybridSharpen, level);
}
