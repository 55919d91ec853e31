#include "engine/edge_mask.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/sharpening_kernels.h"

namespace {

constexpr int32_t kEdgeMaskRelative = 1;
constexpr std::array<float, 9> kGradientX{0.1875f, 0,       -0.1875f, 0.625f,  0,
                                          -0.625f, 0.1875f, 0,        -0.1875f};
constexpr std::array<float, 9> kGradientY{0.1875f, 0.625f,   0.1875f, 0,       0,
                                          0,       -0.1875f, -0.625f, -0.1875f};
constexpr float kNinth = 0.11111111f;
constexpr std::array<float, 9> kMean{kNinth, kNinth, kNinth, kNinth, kNinth,
                                     kNinth, kNinth, kNinth, kNinth};

// destination = the maximum over the side x side window, edges extended.
void maximum_filter(const SharpenPlane& source, SharpenPlane& destination, int64_t side) {
  const int64_t half = side / 2, width = source.width, height = source.height;
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      const auto x = static_cast<int64_t>(i) % width, y = static_cast<int64_t>(i) / width;
      float high = source.values[i];
      for (int64_t dy = -half; dy <= half; ++dy)
        for (int64_t dx = -half; dx <= half; ++dx)
          high = std::max(high, source.at(std::clamp<int64_t>(x + dx, 0, width - 1),
                                          std::clamp<int64_t>(y + dy, 0, height - 1)));
      destination.values[i] = high;
    }
  });
}

// out = (1 - t) x a + t x b.
void mix(const SharpenPlane& a, const SharpenPlane& b, SharpenPlane& out, float t) {
  for_each_element_run(a, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) out.values[i] = (1 - t) * a.values[i] + t * b.values[i];
  });
}

// The gradient spread over a window that widens with w: between the gradient and its 3 x 3
// maximum below 1, between the 3 x 3 maximum and its own 3 x 3 maximum up to 2, between the
// 5 x 5 maximum and its 3 x 3 maximum from 2 (extrapolating past 3).
void spread(const SharpenPlane& g, SharpenPlane& out, float w) {
  SharpenPlane first(g.width, g.height), second(g.width, g.height);
  if (w < 1) {
    maximum_filter(g, first, 3);
    mix(g, first, out, w);
    return;
  }
  const bool wide = w >= 2;
  maximum_filter(g, first, wide ? 5 : 3);
  maximum_filter(first, second, 3);
  mix(first, second, out, wide ? w - 2 : w - 1);
}

}  // namespace

void build_edge_mask(int32_t type, const SharpenPlane& source, SharpenPlane& mask, double radius,
                     float amount) {
  SharpenPlane gx(source.width, source.height), gy(source.width, source.height);
  convolve_3x3(source, gx, kGradientX);
  convolve_3x3(source, gy, kGradientY);
  if (type == kEdgeMaskRelative) convolve_3x3(source, mask, kMean);
  const float gain = 70.0f - 68.0f * (amount - 0.01f);
  const float offset = (0.008f - 0.03f * (amount - 0.01f)) * gain;
  const bool scaled = !(gain == 1.0f && offset == 0.0f);
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      float g = std::sqrt(gx.values[i] * gx.values[i] + gy.values[i] * gy.values[i]);
      // A zero mean means a black neighbourhood, which has no gradient either.
      if (type == kEdgeMaskRelative) g = mask.values[i] > 0 ? g / mask.values[i] : 0.0f;
      gx.values[i] = scaled ? std::clamp(g * gain + offset, 0.0f, 1.0f) : g;
    }
  });
  const double u = radius / 1.5;
  if (u <= 0.1) {
    mask.values = gx.values;
    return;
  }
  const auto w = static_cast<float>(u + 0.2);
  spread(gx, gy, w);
  convolve_separable(gy, mask, gx, gaussian_taps(gaussian_side(u, kGaussianSideUncapped), w));
}
