#include "develop/detail/edge_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "develop/detail/sharpening_kernels.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int32_t kEdgeMaskRelative = 1;
constexpr std::array<float, 9> kGradientX{0.1875f, 0,       -0.1875f, 0.625f,  0,
                                          -0.625f, 0.1875f, 0,        -0.1875f};
constexpr std::array<float, 9> kGradientY{0.1875f, 0.625f,   0.1875f, 0,       0,
                                          0,       -0.1875f, -0.625f, -0.1875f};
constexpr float kNinth = 0.11111111f;
constexpr std::array<float, 9> kMean{kNinth, kNinth, kNinth, kNinth, kNinth,
                                     kNinth, kNinth, kNinth, kNinth};

// out = the scaled gradient magnitude of source, the three 3 x 3 kernels run row by row so
// their planes are never stored.
void scaled_gradient(int32_t type, const SharpenPlane& source, SharpenPlane& out, float amount) {
  const float gain = 70.0f - 68.0f * (amount - 0.01f);
  const float offset = (0.008f - 0.03f * (amount - 0.01f)) * gain;
  const bool scaled = !(gain == 1.0f && offset == 0.0f);
  const int64_t width = source.width;
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    std::vector<float> gx(static_cast<size_t>(width)), gy(gx.size()), mean(gx.size());
    for (int64_t y = begin; y < end; ++y) {
      const RowTriple rows = row_triple(source, y);
      convolve_3x3_row(rows, width, kGradientX, gx.data());
      convolve_3x3_row(rows, width, kGradientY, gy.data());
      if (type == kEdgeMaskRelative) convolve_3x3_row(rows, width, kMean, mean.data());
      float* row = out.row(y);
      for (size_t x = 0; x < gx.size(); ++x) {
        float g = std::sqrt(gx[x] * gx[x] + gy[x] * gy[x]);
        // A zero mean means a black neighbourhood, which has no gradient either.
        if (type == kEdgeMaskRelative) g = mean[x] > 0 ? g / mean[x] : 0.0f;
        row[x] = scaled ? std::clamp(g * gain + offset, 0.0f, 1.0f) : g;
      }
    }
  });
}

// destination = the maximum over the side x side window, edges extended: the maximum down
// the columns, then along the row.
void maximum_filter(const SharpenPlane& source, SharpenPlane& destination, int64_t side) {
  const int64_t half = side / 2, width = source.width, height = source.height;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    std::vector<float> column(static_cast<size_t>(width));
    for (int64_t y = begin; y < end; ++y) {
      std::copy(source.row(y), source.row(y) + width, column.begin());
      for (int64_t dy = -half; dy <= half; ++dy) {
        const float* in = source.row(std::clamp<int64_t>(y + dy, 0, height - 1));
        for (int64_t x = 0; x < width; ++x) column[static_cast<size_t>(x)] =
            std::max(column[static_cast<size_t>(x)], in[x]);
      }
      float* out = destination.row(y);
      for (int64_t x = 0; x < width; ++x) {
        float high = column[static_cast<size_t>(x)];
        for (int64_t dx = -half; dx <= half; ++dx)
          high = std::max(high, column[static_cast<size_t>(std::clamp<int64_t>(x + dx, 0, width - 1))]);
        out[x] = high;
      }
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
  SharpenPlane first(g.width, g.height);
  if (w < 1) {
    maximum_filter(g, first, 3);
    mix(g, first, out, w);
    return;
  }
  const bool wide = w >= 2;
  SharpenPlane second(g.width, g.height);
  maximum_filter(g, first, wide ? 5 : 3);
  maximum_filter(first, second, 3);
  mix(first, second, out, wide ? w - 2 : w - 1);
}

}  // namespace

void build_edge_mask(int32_t type, const SharpenPlane& source, SharpenPlane& mask, double radius,
                     float amount) {
  const double u = radius / 1.5;
  if (u <= 0.1) {
    scaled_gradient(type, source, mask, amount);
    return;
  }
  SharpenPlane gradient(source.width, source.height);
  scaled_gradient(type, source, gradient, amount);
  const auto w = static_cast<float>(u + 0.2);
  SharpenPlane spread_gradient(source.width, source.height);
  spread(gradient, spread_gradient, w);
  convolve_separable(spread_gradient, mask,
                     gaussian_taps(gaussian_side(u, kGaussianSideUncapped), w));
}
