#include "engine/pixel_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/processing_codes.h"
#include "settings/black_and_white_types.h"
#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::ProcessorTest;

// A 4 x 3 source of distinct pixels: (100 x + 1000, 2000, 100 y + 500).
std::vector<uint16_t> small_source() {
  std::vector<uint16_t> samples;
  for (uint16_t y = 0; y < 3; ++y)
    for (uint16_t x = 0; x < 4; ++x)
      samples.insert(samples.end(), {static_cast<uint16_t>(100 * x + 1000), 2000,
                                     static_cast<uint16_t>(100 * y + 500)});
  return samples;
}

ProbePoint point_at(const std::vector<uint16_t>& samples, double x, double y) {
  ProbeSources sources;
  sources.preview = {samples.data(), 4, 3, 24};
  sources.source_width = 4;
  sources.source_height = 3;
  return *locateProbePoint(sources, x, y, 1.0, ProbeRatioPrecision::Double);
}

// Sample sizes, the border, black levels: the multipliers are green's mean over red's and blue's.
TEST(PixelProbe, SampledWhiteBalanceAveragesTheArea) {
  const std::vector<uint16_t> samples = small_source();
  struct Case {
    double x, y;
    int32_t size;
    float black;
    float red, blue;
  };
  const Case cases[] = {
      {1, 1, 1, 0, 2000.0f / 1100, 2000.0f / 600},  // one pixel
      {1, 1, 2, 0, 2000.0f / 1100, 2000.0f / 600},  // 3 x 3, centred: the means are the centre's
      {1, 1, 3, 0, 2000.0f / 1100, 2000.0f / 600},
      // The corner repeats its row and column: red (1000 x 2 + 1100) / 3, blue (500 x 2 + 600) / 3.
      {0, 0, 3, 0, 2000.0f / (3100.0f / 3), 2000.0f / (1600.0f / 3)},
      {1, 1, 1, 1000, 1000.0f / 100, 1.0f * 1000},  // blue at or below black counts as 1
      {-5, -5, 1, 0, 2.0f, 4.0f},                   // negative positions are taken as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " size " << c.size);
    const WhiteBalanceAnswer answer =
        sampledWhiteBalance(point_at(samples, c.x, c.y), c.size, c.black);
    EXPECT_FLOAT_EQ(answer.red, c.red);
    EXPECT_EQ(answer.green, 1.0f);
    EXPECT_FLOAT_EQ(answer.blue, c.blue);
  }
  // All means at or below black: neutral.
  const WhiteBalanceAnswer dark = sampledWhiteBalance(point_at(samples, 1, 1), 1, 3000);
  EXPECT_EQ(dark.red, 1.0f);
  EXPECT_EQ(dark.blue, 1.0f);
  // Past the end of the source: nothing.
  EXPECT_EQ(sampledWhiteBalance(point_at(samples, 1, 7), 1, 0).red, 0.0f);
  EXPECT_EQ(pixelWhiteBalance(point_at(samples, 1, 7), 0).red, 0.0f);
  // Right of the source: nothing, not the first pixel of the next row.
  EXPECT_EQ(sampledWhiteBalance(point_at(samples, 4, 1), 1, 0).red, 0.0f);
  EXPECT_EQ(pixelWhiteBalance(point_at(samples, 4, 1), 0).red, 0.0f);
}

// Identity matrix, exposure 1 or more: E x m x K x (sample - black), held to 0..65535; a matrix
// mixes the held values as a row vector.
TEST(PixelProbe, ToneCurveValuesApplyBalanceExposureAndMatrix) {
  const std::vector<uint16_t> samples = small_source();
  ToneProbeLevels levels;
  levels.exposure = 2;
  levels.source_max = 16383 + 100;
  levels.black = 100;
  levels.multipliers = {2, 1, 1.5f};
  const float k = 65535.0f / 16383;
  auto expected = [&](float m, uint16_t sample) {
    const float v = 2 * (m * k) * (sample - 100.0f);
    return static_cast<uint16_t>(std::min(v, 65535.0f));
  };
  const auto values = toneCurveValues(point_at(samples, 3, 2), levels);
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[0], expected(2, 1300));
  EXPECT_EQ((*values)[1], expected(1, 2000));
  EXPECT_EQ((*values)[2], expected(1.5f, 700));
  levels.exposure = 1;
  levels.multipliers = {1, 1, 1};
  levels.matrix = {0, 1, 0, 1, 0, 0, 0, 0, 1};  // swaps red and green
  const auto swapped = toneCurveValues(point_at(samples, 3, 2), levels);
  ASSERT_TRUE(swapped);
  EXPECT_EQ((*swapped)[0], expected(0.5f, 2000));
  EXPECT_EQ((*swapped)[1], expected(0.5f, 1300));
  EXPECT_FALSE(toneCurveValues(point_at(samples, 0, 9), levels));
  EXPECT_FALSE(toneCurveValues(point_at(samples, 3.6, 0), levels));  // rounds to column 4
}

// The curve probe's grey of each black-and-white type, on the internal pixel (30000, 20000,
// 10000); the colour and grey-profile types leave the pixel.
TEST(PixelProbe, MonochromeGreyFollowsTheType) {
  const std::array<uint16_t, 3> pixel{30000, 20000, 10000};
  const MonochromeMix mix{0.5f, 0.25f, 0.25f, 0.0f};
  const float encodedRatio =
      (0.5f * monochrome_srgb_encode(30000) + 0.25f * monochrome_srgb_encode(20000) +
       0.25f * monochrome_srgb_encode(10000)) /
      monochrome_srgb_encode(20000);
  struct Case {
    int32_t type;
    uint16_t grey;
  };
  const Case cases[] = {
      {kBwGreyLightness, 20000},  // (largest + smallest) / 2
      {kBwLinearMixer, 22500},    // 0.5 x 30000 + 0.25 x 20000 + 0.25 x 10000
      {kBwLightnessMixer, monochrome_mix_pixel(30000, 20000, 10000, {0.299f, 0.587f, 0.114f, 0})},
      {kBwLightnessMixerAlternate,
       monochrome_mix_pixel(30000, 20000, 10000, {0.3333f, 0.3333f, 0.3333f, 0})},
      {kBwChannelMixer, monochrome_mix_pixel(30000, 20000, 10000, mix)},
      {kBwGammaMixer, static_cast<uint16_t>(20000 * encodedRatio + 0.5f)},
      {kBwGammaRatioMixer, static_cast<uint16_t>(20000 * encodedRatio + 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::array<uint16_t, 3> grey = probeMonochrome(pixel, c.type, mix);
    EXPECT_EQ(grey, (std::array<uint16_t, 3>{c.grey, c.grey, c.grey}));
  }
  for (const int32_t type : {kBwColour, kBwGreyProfile, kBwTonedGreyProfile})
    EXPECT_EQ(probeMonochrome(pixel, type, mix), pixel) << type;
  // Black green has no ratio: black.
  EXPECT_EQ(probeMonochrome({30000, 0, 10000}, kBwGammaMixer, mix)[0], 0);
}

// The processor's probes read the preview source that the render works from, at the window
// position scaled to it: not the full-size source under the same coordinates.
TEST_F(ProcessorTest, ProbesReadThePreviewSourceTheRenderUses) {
  auto p = processor(ProcessorMode::Interactive);
  float red = -1, green = -1, blue = -1;
  p->getSourcePixelWBValuesAtX(10, 10, 3, &red, &green, &blue, 1.0);
  EXPECT_EQ(red, 0.0f);  // no preview source yet
  uint16_t r = 0, g = 0, b = 0;
  EXPECT_EQ(p->getSourcePixelToneCurveValuesAtX(10, 10, &r, &g, &b, 1.0), kProcessingFailed);
  uint16_t l = 7, a = 7, bb = 7;
  EXPECT_EQ(p->getSourcePixelCurveValuesAtX(10, 10, &r, &g, &b, &l, &a, &bb, 1.0),
            kProcessingFailed);
  EXPECT_EQ(l, 7);  // nothing written

  constexpr uint64_t kWidth = 1280, kHeight = 960;
  std::vector<uint16_t> samples;
  for (uint64_t y = 0; y < kHeight; ++y)
    for (uint64_t x = 0; x < kWidth; ++x)
      samples.insert(samples.end(), {static_cast<uint16_t>(2000 + 40 * x), 30000,
                                     static_cast<uint16_t>(2000 + 50 * y)});
  ImageProcessorTestPeer::setSource(*p, kWidth, kHeight, samples);
  ASSERT_EQ(p->setupPreviewBuffers(), 0);
  const QVBitmap& preview = ImageProcessorTestPeer::previewSource(*p);
  ASSERT_LT(preview.width, kWidth);
  auto& params = ImageProcessorTestPeer::params(*p);
  params.black = 0;
  params.src_max = 65535;
  params.exposure = 1;
  params.redMultiplier = params.greenMultiplier = params.blueMultiplier = 1;
  params.colorMatrix.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double x = 1001, y = 707;
  const auto column = static_cast<uint64_t>(x * preview.width / kWidth + 0.5);
  const auto row = static_cast<uint64_t>(y * preview.height / kHeight + 0.5);
  const uint16_t* pixel =
      static_cast<const uint16_t*>(preview.data) + 3 * (row * preview.width + column);
  ASSERT_NE(pixel[0], samples[3 * (707 * kWidth + 1001)]);

  p->getSourcePixelWBValuesAtX(x, y, 1, &red, &green, &blue, 1.0);
  EXPECT_FLOAT_EQ(red, static_cast<float>(pixel[1]) / pixel[0]);
  EXPECT_EQ(green, 1.0f);
  EXPECT_FLOAT_EQ(blue, static_cast<float>(pixel[1]) / pixel[2]);
  p->getSourcePixelWBValuesAtX(x, y, &red, &green, &blue, 1.0);
  EXPECT_FLOAT_EQ(red, static_cast<float>(pixel[1]) / pixel[0]);
  ASSERT_EQ(p->getSourcePixelToneCurveValuesAtX(x, y, &r, &g, &b, 1.0), kProcessingOK);
  EXPECT_EQ(r, pixel[0]);
  EXPECT_EQ(g, pixel[1]);
  EXPECT_EQ(b, pixel[2]);
}

}  // namespace
