/*
 * Runs the 16-bit RGB noise reduction and its colour-only variant on synthetic 120 x 90 pictures
 * and judges the pixels they leave. Both calls work in place, so each run gets a fresh copy of the
 * noisy picture and is compared with that picture or with one generated at noise amplitude 0.
 * Errors are taken per channel, so a channel that stays noisy cannot hide behind the other two.
 * Exact equality is asked between processor counts and layouts, but only a relative error bound
 * for the cleaning itself.
 */
#include "denoise/noise_reduction_rgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "denoise/noise_reduction_chroma.h"
#include "denoise/tv_restoration.h"
#include "tests/denoise/noise_fixture.h"

namespace {

constexpr int64_t kRgbWidth = 120, kRgbHeight = 90;

double channel_rms_error(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                         int channel) {
  // Starting at the channel's offset and stepping by 3 visits one interleaved channel; the divisor
  // is therefore the pixel count, a.size() / 3.
  double sum = 0;
  for (size_t i = channel; i < a.size(); i += 3)
    sum += std::pow(static_cast<double>(a[i]) - b[i], 2);
  return std::sqrt(sum / static_cast<double>(a.size() / 3));
}

// The same pixels as three planes one after another.
std::vector<uint16_t> to_planar(const std::vector<uint16_t>& rgb) {
  // Sample k of pixel i moves to k * pixels + i: at 120 x 90, channel 1 of pixel 0 goes from index
  // 1 to 10800.
  std::vector<uint16_t> planar(rgb.size());
  const size_t pixels = rgb.size() / 3;
  for (size_t i = 0; i < pixels; ++i)
    for (size_t k = 0; k < 3; ++k) planar[k * pixels + i] = rgb[i * 3 + k];
  return planar;
}

// Overwrites the image and returns the status. The row length is in bytes: 120 * 2 = 240 when one
// row holds a single plane, 120 * 6 = 720 when it holds whole pixels.
int denoise(std::vector<uint16_t>& image, bool planar, int32_t model, int32_t gamma_mode,
            float strength, float wavelet) {
  const ImageBuffer buffer{image.data(), kRgbHeight, kRgbWidth, kRgbWidth * (planar ? 2 : 6)};
  return tv_denoise_rgb16(buffer, model, {}, {}, gamma_mode, planar, strength, wavelet);
}

// With neither restoration nor thresholding only the gamma round trip touches the image; a
// Laplace strength whose weight comes out negative restores nothing either.
TEST(DenoiseRgb, NothingToRemoveGivesTheImageBackUpToTheGammaRoundTrip) {
  struct Case {
    int32_t model, gamma_mode;
    float strength;
  } cases[] = {{0, 5, 0.0f}, {0, 2, 0.0f}, {0, 3, 0.0f}, {0, 0, 0.0f}, {TV_NOISE_L1, 5, 0.35f}};
  const std::vector<uint16_t> noisy = noisy_rgb(kRgbWidth, kRgbHeight, 1500, 1);
  for (const Case& c : cases) {
    std::vector<uint16_t> image = noisy;
    EXPECT_EQ(denoise(image, false, c.model, c.gamma_mode, c.strength, 0.0f), 0);
    for (size_t i = 0; i < image.size(); ++i)
      ASSERT_LE(std::abs(int{image[i]} - int{noisy[i]}), 1) << c.gamma_mode << " " << i;
  }
}

// Every model with the wavelet stage after it cleans the image; planar and interleaved input
// give the same pixels; one and eight processors the same bytes.
TEST(DenoiseRgb, RemovesNoiseInterleavedOrPlanarOnAnyProcessorCount) {
  const std::vector<uint16_t> clean = noisy_rgb(kRgbWidth, kRgbHeight, 0, 2);
  const std::vector<uint16_t> noisy = noisy_rgb(kRgbWidth, kRgbHeight, 1500, 3);
  for (const int32_t model : {0, 1, 2}) {
    const float strength = model == TV_NOISE_L1 ? 0.05f : 0.02f;
    // The lambda returns a value, so it has to use EXPECT_EQ: the ASSERT macros return without a
    // value and would not compile here.
    auto [one, eight] = on_one_and_eight<std::vector<uint16_t>>([&] {
      std::vector<uint16_t> image = noisy;
      EXPECT_EQ(denoise(image, false, model, 5, strength, 0.004f), 0);
      return image;
    });
    EXPECT_EQ(one, eight) << model;
    std::vector<uint16_t> planar = to_planar(noisy);
    EXPECT_EQ(denoise(planar, true, model, 5, strength, 0.004f), 0);
    // The interleaved result is rearranged and compared exactly, so the layout may decide where
    // samples are read and written but not the arithmetic.
    EXPECT_EQ(planar, to_planar(one)) << model;
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(channel_rms_error(one, clean, k), 0.7 * channel_rms_error(noisy, clean, k))
          << model << k;
  }
}

// A row of 120 pixels needs 720 bytes and the first call offers 480; the second has no pixels at
// all. Both must return -1 before a sample is written.
TEST(DenoiseRgb, ImagesThatDoNotFitAreRefused) {
  std::vector<uint16_t> image = noisy_rgb(kRgbWidth, kRgbHeight, 1500, 4);
  const std::vector<uint16_t> before = image;
  EXPECT_EQ(tv_denoise_rgb16(ImageBuffer{image.data(), kRgbHeight, kRgbWidth, kRgbWidth * 4}, 0, {},
                             {}, 5, false, 0.02f, 0.0f),
            -1);
  EXPECT_EQ(tv_denoise_rgb16(ImageBuffer{nullptr, kRgbHeight, kRgbWidth, kRgbWidth * 6}, 0, {}, {},
                             5, false, 0.02f, 0.0f),
            -1);
  EXPECT_EQ(image, before);
}

// The colour restoration never writes channel 0, cleans channels 1 and 2 (more with a chroma
// level), and gives the same bytes on one and eight processors.
TEST(DenoiseChroma, CleansColourAndKeepsLightness) {
  const std::vector<uint16_t> clean = noisy_rgb(kRgbWidth, kRgbHeight, 0, 5);
  const std::vector<uint16_t> noisy = noisy_rgb(kRgbWidth, kRgbHeight, 1500, 6);
  struct Case {
    int32_t level;
    float lambda;
    // Only the sign of this value is compared. With lambda 0 the call must not report a positive
    // code, yet the error bound of 0.8 below still applies to that case.
    int result;
  } cases[] = {{0, 4.0f, tv_result_code(kTvConverged)},
               {2, 4.0f, tv_result_code(kTvConverged)},
               {2, 0.0f, 0}};
  for (const Case& c : cases) {
    auto [one, eight] = on_one_and_eight<std::vector<uint16_t>>([&] {
      std::vector<uint16_t> image = noisy;
      const int result = tv_denoise_chroma_rgb16(rgb_buffer(image, kRgbWidth, kRgbHeight), 0,
                                                 c.level, {}, {}, c.lambda);
      EXPECT_EQ(result > 0, c.result > 0) << c.level;
      return image;
    });
    EXPECT_EQ(one, eight) << c.level;
    for (size_t i = 0; i < one.size(); i += 3) ASSERT_EQ(one[i], noisy[i]) << c.level;
    for (int k = 1; k < 3; ++k)
      EXPECT_LT(channel_rms_error(one, clean, k), 0.8 * channel_rms_error(noisy, clean, k))
          << c.level << k;
  }
}

}  // namespace
