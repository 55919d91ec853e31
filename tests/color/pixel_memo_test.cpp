#include "color/pixel_memo.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "color/transform_plan.h"

namespace {

// Each pixel drawn from a palette of `colours`, so that colours repeat near and far. With
// `blueOnly` the palette's colours differ in their last sample alone.
std::vector<uint16_t> palette_image(uint32_t width, uint32_t height, uint32_t colours,
                                    uint32_t seed, bool blueOnly = false) {
  std::mt19937 random(seed);
  std::vector<uint16_t> palette(size_t{colours} * 3);
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = blueOnly && i % 3 != 2 ? static_cast<uint16_t>(1000 + i % 3)
                                        : static_cast<uint16_t>(random());
  std::vector<uint16_t> image(size_t{width} * height * 3);
  for (size_t i = 0; i < image.size(); i += 3) {
    std::memcpy(&image[i], &palette[random() % colours * 3], 6);
  }
  return image;
}

// Mixes all three samples into each result, so a wrong pixel or a mixed-up slot shows.
uint16_t mixed(const uint16_t* p, int k) {
  return static_cast<uint16_t>(p[0] * (3 + k) + p[1] * (7 + 2 * k) + (p[2] ^ (0x5A5A + k)));
}

TEST(PixelMemo, GivesEveryPixelItsOwnConversion) {
  struct Case {
    uint32_t width, height, colours;
    size_t padding;  // samples after each row
    bool inPlace;
    bool blueOnly = false;
  };
  const Case cases[] = {
      {64, 64, 4, 0, false},       // few colours: almost all remembered
      {257, 300, 70000, 0, true},  // more colours than slots: slots are taken over
      {33, 7, 50, 5, false},       // padded rows, left alone
      {31, 9, 500, 2, true},
      {1, 1, 1, 0, false},
      {300, 200, 20000, 0, false, true},  // colours that differ in one sample
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> packed =
        palette_image(c.width, c.height, c.colours, c.width, c.blueOnly);
    const size_t stride = size_t{c.width} * 3 + c.padding;
    std::vector<uint16_t> source(stride * c.height, 0xABCD);
    for (uint32_t y = 0; y < c.height; ++y)
      std::memcpy(&source[y * stride], &packed[size_t{y} * c.width * 3], size_t{c.width} * 6);
    std::vector<uint16_t> separate(source.size(), 0xABCD);
    std::vector<uint16_t>& target = c.inPlace ? source : separate;

    uint64_t converted = 0;
    convert_pixels_memoised(reinterpret_cast<const uint8_t*>(source.data()), stride * 2,
                            reinterpret_cast<uint8_t*>(target.data()), stride * 2, c.width,
                            c.height, [&](const uint16_t* in, uint16_t* out, uint32_t count) {
                              converted += count;
                              for (uint32_t i = 0; i < count; ++i)
                                for (int k = 0; k < 3; ++k) out[i * 3 + k] = mixed(&in[i * 3], k);
                            });

    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint16_t* in = &packed[(size_t{y} * c.width + x) * 3];
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(target[y * stride + x * 3 + k], mixed(in, k))
              << c.width << "x" << c.height << " at " << x << "," << y;
      }
      for (size_t s = c.width * size_t{3}; s < stride; ++s)
        EXPECT_EQ(target[y * stride + s], 0xABCD) << c.width;
    }
    EXPECT_LE(converted, uint64_t{c.width} * c.height);
    if (c.colours == 4) {
      EXPECT_LT(converted, uint64_t{c.width} * c.height / 16);
    }
  }
}

// Linear 16-bit RGB is a chain Little CMS evaluates pixel by pixel; remembered results must
// be the ones it computes, bit for bit.
TEST(PixelMemo, TransformOfLinearRgbMatchesLittleCms) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  LcmsProfileHandle input(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(linear);
  LcmsProfileHandle output(cmsCreate_sRGBProfile());
  ASSERT_NE(input, nullptr);
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC;
  LcmsTransformHandle direct(cmsCreateTransform(input.get(), TYPE_RGB_16, output.get(), TYPE_RGB_16,
                                                INTENT_PERCEPTUAL, flags));
  const ColorTransform memoised(
      LcmsTransformHandle(cmsCreateTransform(input.get(), TYPE_RGB_16, output.get(), TYPE_RGB_16,
                                             INTENT_PERCEPTUAL, flags)),
      TYPE_RGB_16, TYPE_RGB_16);
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(memoised.handle(), nullptr);

  const uint32_t width = 211, height = 190;
  const std::vector<uint16_t> image = palette_image(width, height, 40000, 7);
  std::vector<uint16_t> expected(image.size()), actual(image.size());
  cmsDoTransform(direct.get(), image.data(), expected.data(), width * height);
  memoised.convert(image.data(), width * 6, actual.data(), width * 6, width, height);
  EXPECT_EQ(actual, expected);
}

}  // namespace
