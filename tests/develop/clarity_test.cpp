#include "develop/detail/clarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "develop/detail/sharpen_lightness.h"
#include "platform/dispatch/cpu_count.h"
#include "settings/settings_codes.h"

namespace {

constexpr int64_t kClarityWidth = 300;
constexpr int64_t kClarityHeight = 120;

// 16-bit Lab with lightness 0.5 + 0.12 sin(x / 12) cos(y / 15) and neutral chroma.
std::vector<uint16_t> waves() {
  std::vector<uint16_t> image;
  for (int64_t y = 0; y < kClarityHeight; ++y)
    for (int64_t x = 0; x < kClarityWidth; ++x) {
      const double l = 0.5 + 0.12 * std::sin(x / 12.0) * std::cos(y / 15.0);
      image.insert(image.end(), {static_cast<uint16_t>(std::lround(l * 65535)), 32768, 32768});
    }
  return image;
}

ImageBuffer buffer(std::vector<uint16_t>& image) {
  return {image.data(), kClarityHeight, kClarityWidth, kClarityWidth * 6};
}

struct Moments {
  double mean, spread;
};

Moments lightness_moments(const std::vector<uint16_t>& image) {
  double sum = 0, squares = 0;
  const double n = static_cast<double>(kClarityWidth * kClarityHeight);
  for (size_t i = 0; i < image.size(); i += 3) sum += image[i] / 65535.0;
  const double mean = sum / n;
  for (size_t i = 0; i < image.size(); i += 3) squares += std::pow(image[i] / 65535.0 - mean, 2);
  return {mean, std::sqrt(squares / n)};
}

// Each type raises the local contrast for a positive amount and lowers it for a negative one,
// keeps the mean lightness, and gives the same bytes on one and eight threads.
TEST(Clarity, ChangesLocalContrastAndNotTheMean) {
  const std::vector<uint16_t> original = waves();
  const Moments before = lightness_moments(original);
  for (int32_t type = 0; type <= kClarityTypeLast; ++type)
    for (const float amount : {0.6f, -0.6f}) {
      SCOPED_TRACE("type " + std::to_string(type) + " amount " + std::to_string(amount));
      std::vector<uint16_t> images[2] = {original, original};
      for (int run = 0; run < 2; ++run) {
        dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
        ASSERT_EQ(apply_clarity_stage(buffer(images[run]), type, amount, 1.0f), 0);
      }
      EXPECT_EQ(images[0], images[1]);
      const Moments after = lightness_moments(images[0]);
      EXPECT_NEAR(after.mean, before.mean, 0.004);
      if (amount > 0)
        EXPECT_GT(after.spread, before.spread * 1.05);
      else
        EXPECT_LT(after.spread, before.spread * 0.95);
      for (size_t i = 1; i < original.size(); i += 3) ASSERT_EQ(images[0][i], 32768);
    }
}

// Clarity does nothing for an amount of 0 or an unknown type when alone; inside sharpening an
// unknown type fails the stage and leaves the image.
TEST(Clarity, ZeroAmountAndUnknownTypes) {
  const std::vector<uint16_t> original = waves();
  std::vector<uint16_t> image = original;
  EXPECT_EQ(apply_clarity_stage(buffer(image), 0, 0.0f, 1.0f), 0);
  EXPECT_EQ(apply_clarity_stage(buffer(image), kClarityTypeLast + 1, 0.5f, 1.0f), 0);
  EXPECT_EQ(image, original);
  SharpeningStage p;
  p.sharpenType = kSharpenHybrid;
  p.hybridSharpenS = 5;
  p.clarityAmount = 0.5f;
  p.clarityType = kClarityTypeLast + 1;
  EXPECT_EQ(sharpen_lightness(buffer(image), p), kSharpenTypeInvalid);
  EXPECT_EQ(image, original);
}

// The midtone type leaves lightness outside 0.04..0.96 as it was.
TEST(Clarity, MidtoneTypeKeepsDeepShadowsAndHighlights) {
  std::vector<uint16_t> image;
  for (int64_t y = 0; y < kClarityHeight; ++y)
    for (int64_t x = 0; x < kClarityWidth; ++x)
      image.insert(image.end(), {static_cast<uint16_t>((x / 3) % 2 ? 64000 : 1500), 32768, 32768});
  const std::vector<uint16_t> original = image;
  ASSERT_EQ(apply_clarity_stage(buffer(image), kClarityTypeLast, 1.0f, 1.0f), 0);
  EXPECT_EQ(image, original);
}

}  // namespace
