/*
 * Tests the profile-driven and the manual vignette correction on flat or patterned pictures, where
 * the expected gain can be worked out per pixel. The profile tests compare output with a
 * polynomial in the normalised squared radius, which is 0 at the centre and 1 at the corners. The
 * manual tests check the gain function alone first and then the image call that uses the same
 * settings. Refused input, black subtraction and independence from the CPU count are covered too.
 */
#include "lens/vignette_correction.h"

#include <cmath>

#include <gtest/gtest.h>

#include "lens/lens_results.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/lens/rgb16_image.h"

namespace {

_LCP_VignetteParams profile(double k0, double k1 = 0, double cx = 0.5, double cy = 0.5) {
  return {{k0, k1, 0, 0, 0}, {cx, cy}};
}

double normalised_r2(int64_t y, int64_t x, int64_t w, int64_t h) {
  const double dv = y - h * 0.5, dh = x - w * 0.5;
  // Dividing by the squared half diagonal makes r2 exactly 1 at pixel (0, 0). The centre is h / 2,
  // w / 2, so in an image of odd size no pixel lies exactly on it.
  return (dv * dv + dh * dh) / (h * h * 0.25 + w * w * 0.25);
}

TEST(VignetteCorrection, ProfileFlattensAVignettedGrey) {
  // The lens darkens towards the corners by the inverse of the normalised polynomial
  // (0.84 r^2 - 0.14 r^4, from (-0.3, 0.05)); the correction restores the flat grey.
  const int64_t w = 301, h = 201;
  const Rgb16Image vignetted(w, h, [&](int64_t y, int64_t x, int) {
    const double r2 = normalised_r2(y, x, w, h);
    // The coefficients are (-0.3, 0.05) scaled by 0.7 / (-0.3 + 0.05) = -2.8, so that they sum to
    // 0.7. The corner gain is therefore 1.7, and the corner is drawn as 30000 / 1.7 = 17647.
    const double gain = 1 + 0.84 * r2 - 0.14 * r2 * r2;
    return static_cast<uint16_t>(std::lround(30000.0 / gain));
  });
  // A mutable copy, because buffer() is not const.
  Rgb16Image source = vignetted;
  Rgb16Image out(w, h);
  const _LCP_VignetteParams p = profile(-0.3, 0.05);
  ASSERT_EQ(apply_lens_profile_vignette(source.buffer(), out.buffer(), &p, 0, nullptr), kLensCorrected);
  for (uint16_t v : out.samples) ASSERT_NEAR(v, 30000, 300);
  EXPECT_LT(source.at(0, 0, 0), 18000);  // the kit's corner really was dark
}

TEST(VignetteCorrection, ProfileGainsAndBlack) {
  Rgb16Image src(101, 101, 10000);
  src.at(0, 0, 2) = 100;
  Rgb16Image out(101, 101);
  // (0.35) becomes (0.7): the centre keeps its value, the farthest corner gains 1.7.
  const _LCP_VignetteParams p = profile(0.35);
  ASSERT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &p, 0, nullptr), kLensCorrected);
  // Pixel (50, 50) is half a pixel from the centre at 50.5 on both axes, so its gain is slightly
  // above 1 and the tolerance is needed.
  EXPECT_NEAR(out.at(50, 50, 0), 10000, 1);
  // r2 is 0.980 here, a little short of the farthest corner, so the expected value is about 16863
  // and not 17000.
  EXPECT_NEAR(out.at(0, 100, 1), 10000 * (1 + 0.7 * normalised_r2(0, 100, 101, 101)), 8);
  // With black 256 the samples lose it before the gain; one below it becomes 0.
  ASSERT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &p, 256, nullptr), kLensCorrected);
  // Black is not added back afterwards: the centre reads 9744.
  EXPECT_NEAR(out.at(50, 50, 0), 10000 - 256, 1);
  EXPECT_EQ(out.at(0, 0, 2), 0);
}

TEST(VignetteCorrection, ProfileRefusals) {
  Rgb16Image src(64, 64, 5000);
  Rgb16Image out(64, 64, 9);
  const _LCP_VignetteParams zero = profile(0);
  // All-zero coefficients also sum to zero, but they mean no correction and leave the output
  // alone, unlike the cancelling pairs below, which fail.
  EXPECT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &zero, 0, nullptr), kLensNothingToDo);
  EXPECT_EQ(out.samples, Rgb16Image(64, 64, 9).samples);
  struct Case {
    _LCP_VignetteParams params;
    const char* why;
  } cases[] = {
      {profile(0.2, -0.2), "coefficients that cancel"},
      {profile(0.2, -0.19999), "coefficients that nearly cancel: gains in the thousands"},
      {profile(NAN), "not a number"},
      {profile(0.3, 0, 1.2, 0.5), "centre outside the image"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &c.params, 0, nullptr), kLensFailed)
        << c.why;
  const _LCP_VignetteParams p = profile(0.3);
  EXPECT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), nullptr, 0, nullptr), kLensFailed);
  std::atomic<int32_t> cancel{1};
  EXPECT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &p, 0, &cancel), kLensFailed);
}

TEST(VignetteCorrection, ManualGainFunction) {
  // The function takes the squared radius, while the table lists r for readability. Opposite
  // amounts give reciprocal gains: 1.8823529 for 30 and 0.53125 for -30. The gain is 1 before the
  // effect sets in and stops rising once it is full, as the equal results at 0.75 and 0.9 show.
  struct Case {
    double amount, midpoint, radius, r, gain;
  } cases[] = {
      {30, 50, 100, 0.3, 1.0},        {30, 50, 100, 1.0, 1.8823529},
      {-30, 50, 100, 1.0, 0.53125},   {100, 0, 0, 0.75, 4.3333333},
      {100, 0, 0, 0.9, 4.3333333},    {50, 50, 0, 1.0, 2.6666667},
      {80, 100, 50, 0.6, 1.0},
      // Midpoint -150 and radius -200 would divide by zero: the full effect, finite.
      {30, -150, 100, 0.5, 2.0},      {30, 50, -200, 1.0, 2.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(manual_vignette_gain(c.amount, c.midpoint, c.radius, c.r * c.r), c.gain, 1e-6)
        << c.amount << " " << c.midpoint << " " << c.radius << " " << c.r;
  // The argument 0.25 is r = 0.5, on the ramp between no effect at 0.3 and the larger gain at 1.0.
  EXPECT_GT(manual_vignette_gain(30, 50, 100, 0.25), 1.07);
  EXPECT_LT(manual_vignette_gain(30, 50, 100, 0.25), 1.08);
}

TEST(VignetteCorrection, ManualVignette) {
  Rgb16Image src(120, 80, 20000);
  Rgb16Image out(120, 80, 3);
  // The first three coefficients are amount, midpoint and radius, as manual_vignette_gain() takes
  // them. An amount of 0 is nothing to do, whatever the others hold.
  _LCP_VignetteParams p{{0, 50, 100, 1.2, 0}, {0.5, 0.5}};
  EXPECT_EQ(apply_manual_vignette(src.buffer(), out.buffer(), &p, 0, nullptr), kLensNothingToDo);
  EXPECT_EQ(out.at(0, 0, 0), 3);
  p.coefficients[0] = -30;
  ASSERT_EQ(apply_manual_vignette(src.buffer(), out.buffer(), &p, 0, nullptr), kLensCorrected);
  // For 80 rows and 120 columns this pixel is exactly the centre, so its value must not change at
  // all.
  EXPECT_EQ(out.at(40, 60, 1), 20000);
  EXPECT_NEAR(out.at(0, 0, 1), 20000 * 0.53125, 20);
  // Offsets of +-200 put the centre on the image's edge; beyond that the call fails.
  p.center[0] = 1.0;
  p.center[1] = 0.0;
  EXPECT_EQ(apply_manual_vignette(src.buffer(), out.buffer(), &p, 0, nullptr), kLensCorrected);
  // An offset maps to offset / 400 + 0.5, so 200 gives 1.0 and 201 gives 1.0025, just outside the
  // accepted range.
  p.center[0] = 201.0 / 400 + 0.5;
  EXPECT_EQ(apply_manual_vignette(src.buffer(), out.buffer(), &p, 0, nullptr), kLensFailed);
}

TEST(VignetteCorrection, SameBytesOnOneAndEightThreads) {
  const Rgb16Image pattern(333, 257, [](int64_t y, int64_t x, int p) {
    return static_cast<uint16_t>((y * 131 + x * 71 + p * 1000) % 60000);
  });
  std::vector<uint16_t> results[2];
  for (int k = 0; k < 2; ++k) {
    dispatch::ScopedCpuCount count(k == 0 ? 1 : 8);
    // Each run gets its own copy, so both start from identical pixels.
    Rgb16Image src = pattern;
    Rgb16Image out(333, 257);
    const _LCP_VignetteParams p = profile(0.4, -0.1, 0.4, 0.6);
    ASSERT_EQ(apply_lens_profile_vignette(src.buffer(), out.buffer(), &p, 512, nullptr), kLensCorrected);
    results[k] = out.samples;
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
