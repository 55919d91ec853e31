#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/dispatch/cpu_count.h"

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
