#include "denoise/noise_reduction_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The binomial 3 x 3 kernel with every neighbour index clamped into the plane, one pixel at a
// time.
float binomial_at(const std::vector<float>& plane, int64_t width, int64_t height, int64_t x,
                  int64_t y) {
  static constexpr float kWeights[3] = {1.0f / 16, 2.0f / 16, 1.0f / 16};
  float sum = 0;
  for (int64_t dy = -1; dy <= 1; ++dy)
    for (int64_t dx = -1; dx <= 1; ++dx) {
      const int64_t sx = std::clamp<int64_t>(x + dx, 0, width - 1);
      const int64_t sy = std::clamp<int64_t>(y + dy, 0, height - 1);
      sum += kWeights[dx + 1] * kWeights[dy + 1] * 16.0f * plane[sy * width + sx];
    }
  return sum;
}

// Edges repeat the nearest pixel, in planes narrow enough to be all edge.
TEST(SmoothingKernels, EdgesRepeatTheNearestPixel) {
  for (const int64_t width : {1, 2, 3, 7}) {
    constexpr int64_t kHeight = 4;
    std::vector<float> plane(static_cast<size_t>(width * kHeight));
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 37) % 11);
    std::vector<float> out(plane.size(), -1.0f);
    binomial_3x3(packed_plane(plane.data(), width, kHeight),
                 packed_plane(out.data(), width, kHeight));
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < width; ++x)
        EXPECT_NEAR(out[static_cast<size_t>(y * width + x)],
                    binomial_at(plane, width, kHeight, x, y), 1e-5f)
            << width << ": " << x << "," << y;
  }
}

}  // namespace
