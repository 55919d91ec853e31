/*
 * Checks how an image of 16-bit RGB rows is cut into cache-sized bands and passed through a list
 * of stages. A stage gets an input, an output and a pixel count, and may run in place, so it sees
 * neither row width nor band number. The comparison image is made by running the stages directly
 * over all the pixels.
 */
#include "engine/render_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "color/transform_plan.h"
#include "platform/dispatch/cpu_count.h"

namespace {

ColorTransformHandle srgb_to_gamma_18() {
  LcmsProfileHandle srgb(cmsCreate_sRGBProfile());
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  LcmsToneCurveHandle gamma(cmsBuildGamma(nullptr, 1.8));
  cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
  LcmsProfileHandle target(cmsCreateRGBProfile(&d65, &primaries, curves));
  // The handles above close both profiles and the curve on return, which Little CMS allows once
  // the transform exists. NOCACHE drops the one-pixel cache because bands on several threads can
  // share this transform.
  return std::make_unique<ColorTransform>(
      LcmsTransformHandle(cmsCreateTransform(srgb.get(), TYPE_RGB_16, target.get(), TYPE_RGB_16,
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)),
      TYPE_RGB_16, TYPE_RGB_16);
}

TEST(RenderBands, BandsHoldAQuarterMegabyteOfPixelsAndAtLeastOneRow) {
  EXPECT_EQ(cacheBandRows(0), 1u);
  EXPECT_EQ(cacheBandRows(1), 256u * 1024 / 6);
  // 262144 bytes over 5664 pixels of 6 bytes is 7.7, rounded down to 7; the row of 600000 bytes
  // below gives 0, raised to 1.
  EXPECT_EQ(cacheBandRows(5664), 7u);
  EXPECT_EQ(cacheBandRows(100000), 1u);
}

// A fused pass of a scaling stage and a colour transform gives what the two stages give one
// after the other over the whole image, on one and on eight processors, out of place and in
// place, over an image that ends in a partial band.
TEST(RenderBands, FusedPassEqualsTheStagesRunOneAfterTheOther) {
  const ColorTransformHandle transform = srgb_to_gamma_18();
  ASSERT_TRUE(transform->handle());
  const uint64_t width = 1500, height = 97;  // 29 rows a band: the last band has 10
  std::vector<uint16_t> source(width * height * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i * 40503u);
  const BandStage halve = [](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    for (uint64_t i = 0; i < pixels * 3; ++i) out[i] = static_cast<uint16_t>(in[i] / 2);
  };
  // Takes the whole band as one long row, which works because its rows lie next to each other
  // without padding.
  const BandStage convert = [&](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    transform->convert(in, pixels * 6, out, pixels * 6, static_cast<uint32_t>(pixels), 1);
  };

  std::vector<uint16_t> want(source.size());
  halve(source.data(), want.data(), width * height);
  transform->convert(want.data(), width * 6, want.data(), width * 6, width, height);

  const auto always = [] { return true; };
  std::vector<uint16_t> one(source.size()), eight = source;
  {
    dispatch::ScopedCpuCount cpus(1);
    runBandPass(width, height, source.data(), one.data(), {halve, convert}, always);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    runBandPass(width, height, eight.data(), eight.data(), {halve, convert}, always);
  }
  EXPECT_EQ(one, want);
  EXPECT_EQ(eight, want);
  // Rules out a pass and a comparison that both left the image alone.
  EXPECT_NE(want, source);
}

TEST(RenderBands, NoBandStartsOnceTheCallerStops) {
  const uint64_t width = 4000, height = 50;
  std::vector<uint16_t> image(width * height * 3, 7);
  std::atomic<int> ran{0};
  const BandStage mark = [&](const uint16_t*, uint16_t* out, uint64_t pixels) {
    ++ran;
    for (uint64_t i = 0; i < pixels * 3; ++i) out[i] = 1;
  };
  // A false answer means stop. 50 rows of 24000 bytes would make five bands of 10 rows, and none
  // of them may start.
  runBandPass(width, height, image.data(), image.data(), {mark}, [] { return false; });
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(image, std::vector<uint16_t>(image.size(), 7));
}

}  // namespace
