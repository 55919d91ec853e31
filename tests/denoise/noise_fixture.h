#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/vector_isa.h"
#include "platform/imaging/image_buffer.h"

// A smooth ramp with a vertical edge in the middle, plus Gaussian noise of `sigma`: enough
// structure for an edge-preserving filter to keep and noise for it to remove.
inline std::vector<float> noisy_plane(int64_t width, int64_t height, float sigma, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, sigma);
  std::vector<float> plane(static_cast<size_t>(width * height));
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      plane[static_cast<size_t>(y * width + x)] =
          (x < width / 2 ? 0.2f : 0.7f) +
          0.1f * static_cast<float>(y) / static_cast<float>(height) + noise(random);
  return plane;
}

// Interleaved 16-bit RGB: a coloured vertical edge in the middle plus Gaussian noise of
// `sigma` samples.
inline std::vector<uint16_t> noisy_rgb(int64_t width, int64_t height, double sigma, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<uint16_t> image(static_cast<size_t>(width * height * 3));
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        const double base = x < width / 2 ? 12000.0 + 4000.0 * k : 40000.0 - 6000.0 * k;
        image[static_cast<size_t>((y * width + x) * 3 + k)] =
            static_cast<uint16_t>(std::clamp(base + noise(random), 0.0, 65535.0));
      }
  return image;
}

// The root-mean-square difference of two planes of the same size.
inline double rms_error(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

inline ImageBuffer rgb_buffer(std::vector<uint16_t>& image, int64_t width, int64_t height) {
  return ImageBuffer{image.data(), height, width, width * 6};
}

// What `run` makes on one processor and on eight.
template <typename Result>
std::pair<Result, Result> on_one_and_eight(const std::function<Result()>& run) {
  Result one, eight;
  {
    dispatch::ScopedCpuCount cpus(1);
    one = run();
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    eight = run();
  }
  return {one, eight};
}

// What `run` makes with the baseline vector loops, to compare with the widest the processor
// has (AVX2 where it has them), which every other run uses.
template <typename Result>
Result with_baseline_vectors(const std::function<Result()>& run) {
  const dispatch::ScopedVectorIsa narrow(dispatch::VectorIsa::kBaseline);
  return run();
}
