#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "denoise/noise_reduction_blur.h"
#include "denoise/noise_reduction_chroma_difference.h"
#include "denoise/noise_reduction_median.h"
#include "tests/denoise/noise_fixture.h"

namespace {

struct Image {
  int64_t width, height;
  std::vector<uint16_t> samples;
  Image(int64_t w, int64_t h, uint16_t value)
      : width(w), height(h), samples(static_cast<size_t>(w * h * 3), value) {}
  uint16_t& at(int64_t x, int64_t y, int k) {
    return samples[static_cast<size_t>((y * width + x) * 3 + k)];
  }
  ImageBuffer buffer() { return ImageBuffer{samples.data(), height, width, width * 6}; }
};

int smooth_chroma(Image& image, int32_t mode) {
  std::vector<int32_t> a(image.samples.size() / 3), b(a.size());
  return chroma_difference_smoothing(
      image.buffer(), ImageBuffer{a.data(), image.height, image.width, image.width * 4},
      ImageBuffer{b.data(), image.height, image.width, image.width * 4}, mode);
}

// Grey stays grey; mode 1 is mode 0; each mode leaves its margin alone and images too small for
// its filter unchanged.
TEST(ChromaDifferenceSmoothing, GreyMarginsAndModes) {
  Image grey(9, 7, 0);
  for (size_t i = 0; i < grey.samples.size(); ++i)
    grey.samples[i] = static_cast<uint16_t>((i / 3) * 500);
  const std::vector<uint16_t> grey_before = grey.samples;
  ASSERT_EQ(smooth_chroma(grey, 2), 0);
  EXPECT_EQ(grey.samples, grey_before);

  const std::vector<uint16_t> noisy = noisy_rgb(12, 10, 3000, 7);
  struct Case {
    int32_t mode;
    int64_t margin;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}};
  std::vector<uint16_t> mode0;
  for (const Case& c : cases) {
    Image image(12, 10, 0);
    image.samples = noisy;
    ASSERT_EQ(smooth_chroma(image, c.mode), 0);
    if (c.mode == 0) mode0 = image.samples;
    if (c.mode == 1) {
      EXPECT_EQ(image.samples, mode0);
    }
    EXPECT_NE(image.samples, noisy) << c.mode;
    for (int64_t y = 0; y < 10; ++y)
      for (int64_t x = 0; x < 12; ++x)
        if (x < c.margin || y < c.margin || x >= 12 - c.margin || y >= 10 - c.margin) {
          for (int k = 0; k < 3; ++k) ASSERT_EQ(image.at(x, y, k), noisy[(y * 12 + x) * 3 + k]);
        }
  }
  for (auto [mode, side] : {std::pair{0, 2}, {2, 4}}) {
    Image small(side, 6, 0);
    small.samples = noisy_rgb(side, 6, 3000, 8);
    const std::vector<uint16_t> before = small.samples;
    ASSERT_EQ(smooth_chroma(small, mode), 0);
    EXPECT_EQ(small.samples, before) << mode;
  }
}

// Recombination: red and blue are green plus the smoothed differences, clamped, and green is
// rebuilt from what the clamps left. The neighbours' differences make the smoothed ones at the
// centre 1000 and -200.
TEST(ChromaDifferenceSmoothing, RecombinationClamps) {
  struct Case {
    uint16_t neighbour_red;     // neighbours: green and blue 30000
    uint16_t r, g, b;           // centre
    uint16_t red, green, blue;  // centre afterwards
  } cases[] = {{31155, 65535, 65000, 65000, 65535, 64767, 65000},
               {29766, 0, 100, 100, 0, 150, 100}};
  for (const Case& c : cases) {
    Image image(5, 5, 30000);
    for (int64_t i = 0; i < 25; ++i) image.samples[i * 3] = c.neighbour_red;
    image.at(2, 2, 0) = c.r;
    image.at(2, 2, 1) = c.g;
    image.at(2, 2, 2) = c.b;
    ASSERT_EQ(smooth_chroma(image, 0), 0);
    EXPECT_EQ(image.at(2, 2, 0), c.red);
    EXPECT_EQ(image.at(2, 2, 1), c.green);
    EXPECT_EQ(image.at(2, 2, 2), c.blue);
  }
  std::vector<int32_t> plane = {0, 0, 0, 0, 1600, 0, 0, 0, 0};
  ASSERT_TRUE(binomial_i32_inplace(plane.data(), 3, 3, 1));
  // Row and column 2 keep their values; the rest is smoothed from the unsmoothed plane.
  EXPECT_EQ(plane, (std::vector<int32_t>{100, 200, 0, 200, 400, 0, 0, 0, 0}));
}

TEST(MedianBlend, WorkedExamples) {
  // A bright speck in a flat channel: the median blended by 0.8 x 0.5 in double precision.
  Image speck(6, 6, 1000);
  speck.at(2, 2, 1) = 2000;
  median_blend_channel(speck.buffer(), 1, 0.8f);
  EXPECT_EQ(speck.at(2, 2, 1), 1599);
  EXPECT_EQ(speck.at(3, 3, 1), 1000);
  EXPECT_EQ(speck.at(2, 2, 0), 1000);

  // Strength 0 writes back what was there; the last row and column never change.
  const std::vector<uint16_t> noisy = noisy_rgb(8, 6, 4000, 9);
  Image zero(8, 6, 0);
  zero.samples = noisy;
  median_blend_channel(zero.buffer(), 0, 0.0f);
  EXPECT_EQ(zero.samples, noisy);
  median_blend_channel(zero.buffer(), 2, 0.8f);
  for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(zero.at(x, 5, 2), noisy[(5 * 8 + x) * 3 + 2]);
  for (int64_t y = 0; y < 6; ++y) EXPECT_EQ(zero.at(7, y, 2), noisy[(y * 8 + 7) * 3 + 2]);

  // The lightness form writes only changes of more than 80: a speck 199 above its flat
  // surroundings would move by 80 at strength 0.8 and stays; one 200 above moves by 81.
  for (auto [lift, expected] : {std::pair{199, 1199}, {200, 1119}}) {
    Image lightness(6, 6, 1000);
    lightness.at(2, 2, 0) = static_cast<uint16_t>(1000 + lift);
    median_blend_luminance(lightness.buffer(), 0.8f);
    EXPECT_EQ(lightness.at(2, 2, 0), expected) << lift;
  }
}

TEST(GaussianBlurChannel, TapsAndBlur) {
  const std::pair<float, int64_t> taps[] = {{0.1f, 3}, {0.538f, 3}, {0.539f, 5},
                                            {1.0f, 5}, {1.25f, 7},  {2.0f, 9}};
  for (auto [sigma, count] : taps) EXPECT_EQ(gaussian_blur_taps(sigma), count) << sigma;
  const std::vector<uint16_t> noisy = noisy_rgb(20, 16, 3000, 10);
  std::vector<float> a(20 * 16), b(a.size());
  for (const float sigma : {0.0f, 0.5f, 2.0f}) {
    Image image(20, 16, 0);
    image.samples = noisy;
    gaussian_blur_channel(image.buffer(), 1, a.data(), b.data(), sigma);
    bool others_kept = true, changed = false;
    for (size_t i = 0; i < noisy.size(); ++i) {
      if (i % 3 == 1)
        changed = changed || image.samples[i] != noisy[i];
      else
        others_kept = others_kept && image.samples[i] == noisy[i];
    }
    EXPECT_TRUE(others_kept) << sigma;
    EXPECT_EQ(changed, sigma > 0) << sigma;
  }
  Image flat(10, 8, 23456);
  gaussian_blur_channel(flat.buffer(), 0, a.data(), b.data(), 1.5f);
  for (size_t i = 0; i < flat.samples.size(); ++i) ASSERT_EQ(flat.samples[i], 23456);
}

}  // namespace
