#include "denoise/noise_reduction_luma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

constexpr int64_t kLumaWidth = 96, kLumaHeight = 80;

// Lightness from a noisy ramp with an edge in channel 0, fixed colour in channels 1 and 2.
std::vector<uint16_t> lab_image(float sigma) {
  const std::vector<float> lightness = noisy_plane(kLumaWidth, kLumaHeight, sigma, 9);
  std::vector<uint16_t> image(kLumaWidth * kLumaHeight * 3);
  for (size_t i = 0; i < lightness.size(); ++i) {
    image[i * 3] = static_cast<uint16_t>(std::lround(std::clamp(lightness[i], 0.0f, 1.0f) * 65535));
    image[i * 3 + 1] = static_cast<uint16_t>(30000 + (i % 7) * 300);
    image[i * 3 + 2] = 34000;
  }
  return image;
}

ImageBuffer luma_buffer(std::vector<uint16_t>& image) {
  return ImageBuffer{image.data(), kLumaHeight, kLumaWidth, kLumaWidth * 6};
}

double lightness_rms(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(a.size() / 3));
}

TEST(DenoiseLightness, NothingToDoLeavesTheImage) {
  std::vector<uint16_t> image = lab_image(0.03f);
  const std::vector<uint16_t> before = image;
  EXPECT_EQ(tv_denoise_luma_rgb16(luma_buffer(image), 0, 0, {}, {}, 0, 0), 0);
  EXPECT_EQ(image, before);
}

// Restoration and guided smoothing clean channel 0; without a chroma level channels 1 and 2
// stay as they were, with one they are smoothed; the same bytes on one and eight processors
// and with the baseline vector loops.
TEST(DenoiseLightness, CleansLightnessAndTouchesColourOnlyWithALevel) {
  const std::vector<uint16_t> clean = lab_image(0.0f), noisy = lab_image(0.03f);
  for (int32_t level : {0, 2}) {
    const std::function<std::vector<uint16_t>()> run = [&] {
      std::vector<uint16_t> image = noisy;
      EXPECT_GT(tv_denoise_luma_rgb16(luma_buffer(image), 0, level, {}, {}, 2.0f, 2.0f), 0);
      return image;
    };
    auto [one, eight] = on_one_and_eight(run);
    EXPECT_EQ(one, eight);
    EXPECT_EQ(with_baseline_vectors(run), one);
    EXPECT_LT(lightness_rms(one, clean), 0.6 * lightness_rms(noisy, clean));
    bool colour_kept = true;
    for (size_t i = 0; i < one.size(); i += 3)
      colour_kept = colour_kept && one[i + 1] == noisy[i + 1] && one[i + 2] == noisy[i + 2];
    EXPECT_EQ(colour_kept, level == 0) << level;
  }
}

}  // namespace
