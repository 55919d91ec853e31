#include "denoise/noise_reduction_opponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "denoise/tv_restoration.h"
#include "tests/denoise/noise_fixture.h"

namespace {

constexpr int64_t kOpponentWidth = 160, kOpponentHeight = 120;

std::vector<uint16_t> rgb_image(double sigma, uint32_t seed) {
  return noisy_rgb(kOpponentWidth, kOpponentHeight, sigma, seed);
}

ImageBuffer opponent_rgb_buffer(std::vector<uint16_t>& image) {
  return ::rgb_buffer(image, kOpponentWidth, kOpponentHeight);
}

// The error away from the edge, where the image should come out flat.
double flat_rms_error(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  constexpr int64_t kEdgeZone = 24;
  double sum = 0;
  int64_t count = 0;
  for (int64_t y = 0; y < kOpponentHeight; ++y)
    for (int64_t x = 0; x < kOpponentWidth; ++x) {
      if (std::abs(x - kOpponentWidth / 2) < kEdgeZone) continue;
      for (int k = 0; k < 3; ++k, ++count) {
        const size_t i = static_cast<size_t>((y * kOpponentWidth + x) * 3 + k);
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
      }
    }
  return std::sqrt(sum / static_cast<double>(count));
}

TEST(DenoiseOpponent, NothingToDoLeavesTheImage) {
  std::vector<uint16_t> image = rgb_image(800, 1);
  const std::vector<uint16_t> before = image;
  EXPECT_EQ(denoise_opponent_rgb16(opponent_rgb_buffer(image), 0, {}, {}, {}, 0, 0, 0, false), 0);
  EXPECT_EQ(image, before);
}

// A chroma level alone on a colour render runs only the pre-smoothing and the way into the
// opponent planes and back: away from the edge each channel comes back as it was.
TEST(DenoiseOpponent, LevelAloneGivesEachChannelBack) {
  const std::vector<uint16_t> before = rgb_image(0, 4);
  std::vector<uint16_t> image = before;
  EXPECT_EQ(denoise_opponent_rgb16(opponent_rgb_buffer(image), 1, {}, {}, {}, 0, 0, 0, false), 0);
  constexpr int64_t kSmoothedZone = 3;
  for (int64_t y = 0; y < kOpponentHeight; ++y)
    for (int64_t x = 0; x < kOpponentWidth; ++x) {
      if (std::abs(x - kOpponentWidth / 2) < kSmoothedZone) continue;
      for (int k = 0; k < 3; ++k) {
        const size_t i = static_cast<size_t>((y * kOpponentWidth + x) * 3 + k);
        ASSERT_NEAR(image[i], before[i], 2) << x << "," << y << " channel " << k;
      }
    }
}

// Luminance and chroma strengths, colour and monochrome: the noise falls (little for the weak
// settings on this strong noise), the result is the same on one and eight processors and with
// the caller's planes or the function's own, whatever the caller's room holds.
TEST(DenoiseOpponent, RemovesNoiseTheSameWayOnAnyProcessorCount) {
  struct Case {
    int32_t level;
    float early, luma, chroma;
    bool mono;
    double error_ratio;  // the largest error left, as a share of the noise
  } cases[] = {{0, 0.2f, 1.0f, 2.0f, false, 0.8},
               {2, 0.0f, 0.5f, 0.0f, true, 0.9},
               {1, 0, 0, 1.5f, true, 0.95}};
  const std::vector<uint16_t> clean = rgb_image(0, 2);
  for (const Case& c : cases) {
    auto run = [&](bool own_planes) {
      std::vector<uint16_t> image = rgb_image(1500, 3);
      std::vector<float> a(kOpponentWidth * kOpponentHeight * 3, NAN), b(a.size(), NAN);
      std::vector<float> bregman(kOpponentWidth * kOpponentHeight * kOpponentBregmanPlanes, NAN);
      const ImageBuffer set_a{a.data(), 3 * kOpponentHeight, kOpponentWidth, kOpponentWidth * 4};
      const ImageBuffer set_b{b.data(), 3 * kOpponentHeight, kOpponentWidth, kOpponentWidth * 4};
      const ImageBuffer room{bregman.data(), kOpponentBregmanPlanes * kOpponentHeight,
                             kOpponentWidth, kOpponentWidth * 4};
      const int result = denoise_opponent_rgb16(
          opponent_rgb_buffer(image), c.level, own_planes ? ImageBuffer{} : set_a,
          own_planes ? ImageBuffer{} : set_b, own_planes ? ImageBuffer{} : room, c.early, c.luma,
          c.chroma, c.mono);
      EXPECT_EQ(result > 0, c.chroma > 0) << c.level;
      return image;
    };
    auto [one, eight] = on_one_and_eight<std::vector<uint16_t>>([&] { return run(false); });
    EXPECT_EQ(one, eight) << c.level;
    EXPECT_EQ(with_baseline_vectors<std::vector<uint16_t>>([&] { return run(false); }), one)
        << c.level;
    EXPECT_EQ(run(true), one) << c.level;
    EXPECT_LT(flat_rms_error(one, clean), c.error_ratio * flat_rms_error(rgb_image(1500, 3), clean))
        << c.level;
  }
}

}  // namespace
