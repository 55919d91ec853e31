#include "denoise/noise_reduction_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/imaging/row_bands.h"

namespace {

// sqrt(2 ln 1000): the Gaussian falls to 1/1000 of its peak this many sigmas out.
constexpr double kThousandthRadius = 3.7169221888498383;
constexpr int64_t kSeparableTaps = 7;
constexpr float kMaxBlurSample = 65535.0f;

std::vector<float> gaussian_weights(int64_t taps, float sigma) {
  std::vector<float> weights(static_cast<size_t>(taps));
  const int64_t half = taps / 2;
  float total = 0;
  for (int64_t d = -half; d <= half; ++d) {
    const float v = std::exp(-static_cast<float>(d * d) / (2.0f * sigma * sigma));
    weights[static_cast<size_t>(d + half)] = v;
    total += v;
  }
  for (float& v : weights) v /= total;
  return weights;
}

// out = in convolved with `weights` along x (step 1) or y (step w), edges extended.
void convolve_line(const float* in, float* out, int64_t w, int64_t h,
                   const std::vector<float>& weights, bool vertical) {
  const auto half = static_cast<int64_t>(weights.size() / 2);
  for_each_row_band(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x) {
        float sum = 0;
        for (int64_t d = -half; d <= half; ++d) {
          const int64_t sx = vertical ? x : std::clamp<int64_t>(x + d, 0, w - 1);
          const int64_t sy = vertical ? std::clamp<int64_t>(y + d, 0, h - 1) : y;
          sum += weights[static_cast<size_t>(d + half)] * in[sy * w + sx];
        }
        out[y * w + x] = sum;
      }
  });
}

// out = in convolved with the square kernel weights(i) weights(j) normalised, edges extended.
void convolve_square(const float* in, float* out, int64_t w, int64_t h, int64_t taps, float sigma) {
  const int64_t half = taps / 2;
  std::vector<float> kernel(static_cast<size_t>(taps * taps));
  float total = 0;
  for (int64_t i = -half; i <= half; ++i)
    for (int64_t j = -half; j <= half; ++j) {
      const float v = std::exp(-static_cast<float>(i * i + j * j) / (2.0f * sigma * sigma));
      kernel[static_cast<size_t>((i + half) * taps + j + half)] = v;
      total += v;
    }
  for (float& v : kernel) v /= total;
  for_each_row_band(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x) {
        float sum = 0;
        for (int64_t i = -half; i <= half; ++i) {
          const float* row = in + std::clamp<int64_t>(y + i, 0, h - 1) * w;
          for (int64_t j = -half; j <= half; ++j)
            sum += kernel[static_cast<size_t>((i + half) * taps + j + half)] *
                   row[std::clamp<int64_t>(x + j, 0, w - 1)];
        }
        out[y * w + x] = sum;
      }
  });
}

}  // namespace

int64_t gaussian_blur_taps(float sigma) {
  auto reach = static_cast<int64_t>(std::ceil(static_cast<double>(sigma) * kThousandthRadius));
  if (reach % 2 != 0) ++reach;
  return std::max<int64_t>(reach + 1, 3);
}

void gaussian_blur_channel(const ImageBuffer& image, int32_t channel, float* plane_a,
                           float* plane_b, float sigma) {
  const int64_t w = image.width, h = image.height;
  if (!(sigma > 0) || image.data == nullptr || channel < 0 || channel > 2 || w <= 0 || h <= 0 ||
      image.row_bytes != 6 * w || plane_a == nullptr || plane_b == nullptr)
    return;
  auto* samples = static_cast<uint16_t*>(image.data) + channel;
  for (int64_t i = 0; i < w * h; ++i) plane_a[i] = samples[3 * i];
  const int64_t taps = gaussian_blur_taps(sigma);
  const float spread = sigma + 0.2f;
  const float* result = plane_b;
  if (taps >= kSeparableTaps) {
    const std::vector<float> weights = gaussian_weights(taps, spread);
    convolve_line(plane_a, plane_b, w, h, weights, true);
    convolve_line(plane_b, plane_a, w, h, weights, false);
    result = plane_a;
  } else {
    convolve_square(plane_a, plane_b, w, h, taps, spread);
  }
  for (int64_t i = 0; i < w * h; ++i)
    samples[3 * i] = static_cast<uint16_t>(std::lrint(std::clamp(result[i], 0.0f, kMaxBlurSample)));
}
