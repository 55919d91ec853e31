/*
 * Runs the lightness sharpening on a small synthetic Lab image with one vertical step edge, and
 * checks its Gaussian kernels and preview scaling by themselves. step_edge makes the image,
 * step_buffer wraps it without copying, sharpen_lightness changes it in place, and lightness reads
 * a sample back. methods() supplies runnable settings for the tests that cover all the methods;
 * the others fill a SharpeningStage by hand. Results are compared with an untouched copy, with a
 * second run, or with values worked out from the Gaussian taps.
 */
#include "develop/detail/sharpen_lightness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "develop/detail/sharpening_kernels.h"
#include "platform/dispatch/cpu_count.h"
#include "settings/settings_codes.h"

namespace {

constexpr int64_t kStepWidth = 64;
constexpr int64_t kStepHeight = 40;
constexpr int64_t kStepEdge = 32;  // first column of the bright side
// Dark and bright sit a quarter of the range away from its ends, so an overshoot on either side
// has room to show before it clips.
constexpr uint16_t kStepDark = 16384;
constexpr uint16_t kStepBright = 49152;
constexpr uint16_t kNeutral = 32768;

// A 16-bit Lab image: lightness `dark` left of kStepEdge and `bright` from it on, neutral chroma
// except for a pattern the stage must keep.
std::vector<uint16_t> step_edge(uint16_t dark, uint16_t bright) {
  std::vector<uint16_t> image(static_cast<size_t>(kStepWidth * kStepHeight * 3));
  for (int64_t y = 0; y < kStepHeight; ++y)
    for (int64_t x = 0; x < kStepWidth; ++x) {
      uint16_t* pixel = &image[static_cast<size_t>((y * kStepWidth + x) * 3)];
      pixel[0] = x < kStepEdge ? dark : bright;
      // Chroma a varies by column and b by row, so a stage that blurred, swapped or shifted chroma
      // would change samples that a constant fill would hide.
      pixel[1] = static_cast<uint16_t>(kNeutral + x * 7);
      pixel[2] = static_cast<uint16_t>(kNeutral - y * 5);
    }
  return image;
}

// The buffer points into the vector, which must outlive it and must not be resized meanwhile. The
// last value is the row stride in bytes: three samples of two bytes per pixel.
ImageBuffer step_buffer(std::vector<uint16_t>& image) {
  return {image.data(), kStepHeight, kStepWidth, kStepWidth * 6};
}

// The default row is the middle one, far from the top and bottom borders.
uint16_t lightness(const std::vector<uint16_t>& image, int64_t x, int64_t y = kStepHeight / 2) {
  return image[static_cast<size_t>((y * kStepWidth + x) * 3)];
}

struct MethodCase {
  std::string name;
  SharpeningStage params;
};

// Each case starts from a default SharpeningStage and sets just the fields its method needs. A new
// method or variant added here is picked up by both the edge test and the mono preview test.
std::vector<MethodCase> methods() {
  std::vector<MethodCase> cases;
  auto add = [&](std::string name, auto set) {
    SharpeningStage p;
    set(p);
    cases.push_back({std::move(name), p});
  };
  add("hybrid",
      [](auto& p) { p.sharpenType = kSharpenHybrid, p.hybridBlurS = 3, p.hybridSharpenS = 9; });
  add("hybrid sharpen only",
      [](auto& p) { p.sharpenType = kSharpenHybrid, p.hybridSharpenS = 15; });
  add("unsharp mask", [](auto& p) {
    p.sharpenType = kSharpenUnsharpMask, p.usmRadiusS = 1.1f, p.usmAmount = 1.5f;
  });
  add("difference of Gaussians", [](auto& p) {
    p.sharpenType = kSharpenDifferenceOfGaussians, p.dogRadius1S = 0.5f, p.dogRadius2S = 2.0f,
    p.dogAmount = 1.0f;
  });
  add("deconvolution", [](auto& p) {
    p.sharpenType = kSharpenRichardsonLucy, p.rldeconRadiusS = 0.8f, p.rldeconIterations = 10;
  });
  // These are the valid high pass variants; 3 is rejected, as UnknownVariantsFailAndLeaveTheImage
  // checks. For reveal below, the last valid one is 4.
  for (int32_t variant = 0; variant <= 2; ++variant)
    add("high pass " + std::to_string(variant), [variant](auto& p) {
      p.sharpenType = kSharpenHighPass, p.highPassType = variant, p.highPassRadiusS = 3.0f,
      p.highPassAmount = 2.0f;
    });
  for (int32_t variant = 0; variant <= 4; ++variant)
    add("reveal " + std::to_string(variant), [variant](auto& p) {
      p.sharpenType = kSharpenReveal, p.revealType = variant, p.revealRadiusS = 2.0f,
      p.revealEdgeDetail = 1.5f, p.revealMicroDetail = 0.4f;
    });
  return cases;
}

TEST(SharpeningKernels, SideGrowsWithTheRadiusAndTapsSumToOne) {
  const struct {
    double radius;
    // The sides are odd, so there is a centre tap. Radius 100 needs 373 taps uncapped and gets 301
    // with the cap.
    uint32_t cap, side;
  } cases[] = {{0.3, kGaussianSideUncapped, 3},   {0.6, kGaussianSideUncapped, 5},
               {1.0, kGaussianSideUncapped, 5},   {1.1, kGaussianSideUncapped, 7},
               {100, kGaussianSideUncapped, 373}, {100, kGaussianSideCap, 301}};
  for (const auto& c : cases) {
    EXPECT_EQ(gaussian_side(c.radius, c.cap), c.side) << c.radius;
    // Sigma comes from the radius and not from the capped side, so the 301-tap kernel loses its
    // tails and its taps must still be normalised to sum to one.
    const std::vector<float> taps = gaussian_taps(c.side, gaussian_sigma(c.radius));
    double sum = 0;
    for (const float tap : taps) sum += tap;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // Exact equality: the two ends of the kernel must be the same float, not merely close.
    EXPECT_EQ(taps.front(), taps.back());
  }
}

// Every method raises both sides of a step edge away from each other, leaves flat areas and
// the chroma as they were, and gives the same bytes on one and eight threads.
TEST(Sharpening, EveryMethodSteepensAnEdgeAndKeepsFlatAreas) {
  for (const MethodCase& method : methods()) {
    SCOPED_TRACE(method.name);
    // Without this check, a case whose settings switch the method off would show up below as a
    // puzzling edge failure.
    ASSERT_TRUE(sharpening_runs(method.params));
    const std::vector<uint16_t> original = step_edge(kStepDark, kStepBright);
    std::vector<uint16_t> images[2] = {original, original};
    for (int run = 0; run < 2; ++run) {
      // The count object lives for one pass of the loop, so the first image is made with one
      // processor and the second with eight.
      dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
      ASSERT_EQ(sharpen_lightness(step_buffer(images[run]), method.params), 0);
    }
    EXPECT_EQ(images[0], images[1]);
    const std::vector<uint16_t>& out = images[0];
    EXPECT_LT(lightness(out, kStepEdge - 1), kStepDark);
    EXPECT_GT(lightness(out, kStepEdge), kStepBright);
    // The nearest of these columns, 5 and 58, are 26 columns from the edge pixels 31 and 32, and
    // columns 0 and 63 cover the image borders. One level of rounding is allowed. The braces on
    // int64_t keep the list to a single type.
    for (const int64_t x : {int64_t{0}, int64_t{5}, kStepWidth - 6, kStepWidth - 1})
      EXPECT_NEAR(lightness(out, x), lightness(original, x), 1) << "column " << x;
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_EQ(out[i + 1], original[i + 1]);
      ASSERT_EQ(out[i + 2], original[i + 2]);
    }
  }
}

// Unsharp mask adds `amount` times the difference between a pixel and its blur: beside the edge
// the overshoot is what the Gaussian's taps say, and doubling the amount doubles it.
TEST(Sharpening, UnsharpMaskOvershootIsTheAmountTimesTheDetail) {
  const float radius = 1.0f;
  // The expected values use the same kernel functions as the library, so this test checks how the
  // taps are applied and not the taps themselves.
  const std::vector<float> taps =
      gaussian_taps(gaussian_side(radius, kGaussianSideCap), gaussian_sigma(radius));
  const auto half = static_cast<int64_t>(taps.size() / 2);
  // The blur of the first bright column: taps left of the centre see the dark side.
  double dark_weight = 0;
  // At radius 1 the side is 5 and `half` is 2, so k runs over -2 and -1 and reads taps 0 and 1.
  for (int64_t k = -half; k < 0; ++k) dark_weight += taps[static_cast<size_t>(k + half)];
  const double dark = kStepDark / 65535.0, bright = kStepBright / 65535.0;
  // This reduces to dark_weight x (bright - dark). The kernel is symmetric, so the last dark
  // column has the same detail with the opposite sign.
  const double detail = bright - (dark_weight * dark + (1 - dark_weight) * bright);
  // The centre tap is the largest of five, at least 0.2, so dark_weight is at most 0.4 and the
  // detail at most about 0.2. Even at amount 1 neither side reaches 0 or 1, and clipping cannot
  // disturb the comparison.
  for (const float amount : {0.25f, 0.5f, 1.0f}) {
    SharpeningStage p;
    p.sharpenType = kSharpenUnsharpMask;
    p.usmRadiusS = radius;
    p.usmAmount = amount;
    std::vector<uint16_t> image = step_edge(kStepDark, kStepBright);
    ASSERT_EQ(sharpen_lightness(step_buffer(image), p), 0);
    EXPECT_NEAR(lightness(image, kStepEdge), (bright + amount * detail) * 65535, 1) << amount;
    EXPECT_NEAR(lightness(image, kStepEdge - 1), (dark - amount * detail) * 65535, 1) << amount;
  }
}

// A threshold above the step's detail leaves the image as it was.
TEST(Sharpening, UnsharpMaskThresholdKeepsSmallDetail) {
  SharpeningStage p;
  p.sharpenType = kSharpenUnsharpMask;
  p.usmRadiusS = 1.0f;
  p.usmAmount = 2.0f;
  p.usmThreshold = 1000.0f;
  // The step is 800 levels, and less than half of the kernel's weight reaches across it, so the
  // detail is below 400.
  const std::vector<uint16_t> original = step_edge(30000, 30800);
  std::vector<uint16_t> image = original;
  ASSERT_EQ(sharpen_lightness(step_buffer(image), p), 0);
  // No rounding tolerance here: samples under the threshold must come back bit for bit.
  EXPECT_EQ(image, original);
}

TEST(Sharpening, WhetherAMethodRuns) {
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*set)(SharpeningStage&);
    bool runs;
  } cases[] = {
      {"none", [](SharpeningStage&) {}, false},
      {"hybrid at level 0", [](SharpeningStage& p) { p.sharpenType = kSharpenHybrid; }, false},
      {"hybrid blur only",
       [](SharpeningStage& p) { p.sharpenType = kSharpenHybrid, p.hybridBlurS = 1; }, true},
      {"unsharp mask without amount",
       [](SharpeningStage& p) { p.sharpenType = kSharpenUnsharpMask, p.usmRadiusS = 1; }, false},
      {"unsharp mask radius below 0.1",
       [](SharpeningStage& p) {
         // The amount is set to 1 so that the radius alone can stop the method; deconvolution
         // further down still runs at 0.1.
         p.sharpenType = kSharpenUnsharpMask, p.usmRadiusS = 0.09f, p.usmAmount = 1;
       },
       false},
      {"high pass without amount",
       [](SharpeningStage& p) { p.sharpenType = kSharpenHighPass, p.highPassRadiusS = 1; }, false},
      {"reveal without detail",
       [](SharpeningStage& p) { p.sharpenType = kSharpenReveal, p.revealRadiusS = 1; }, false},
      {"deconvolution",
       [](SharpeningStage& p) { p.sharpenType = kSharpenRichardsonLucy, p.rldeconRadiusS = 0.1f; },
       true},
  };
  for (const auto& c : cases) {
    SharpeningStage p;
    c.set(p);
    EXPECT_EQ(sharpening_runs(p), c.runs) << c.name;
  }
}

// A variant outside its range fails and writes nothing.
TEST(Sharpening, UnknownVariantsFailAndLeaveTheImage) {
  SharpeningStage high_pass;
  // Radius and amount are valid in both stages, so the variant is the one thing left to fail on.
  high_pass.sharpenType = kSharpenHighPass, high_pass.highPassType = 3;
  high_pass.highPassRadiusS = 1, high_pass.highPassAmount = 1;
  SharpeningStage reveal;
  reveal.sharpenType = kSharpenReveal, reveal.revealType = 5;
  reveal.revealRadiusS = 1, reveal.revealEdgeDetail = 1;
  for (const SharpeningStage& p : {high_pass, reveal}) {
    const std::vector<uint16_t> original = step_edge(kStepDark, kStepBright);
    std::vector<uint16_t> image = original;
    EXPECT_EQ(sharpen_lightness(step_buffer(image), p), kSharpenTypeInvalid);
    EXPECT_EQ(image, original);
  }
}

// The mono preview shows the sharpened lightness alone: the same lightness, neutral chroma.
TEST(Sharpening, MonoPreviewNeutralisesTheChroma) {
  for (const MethodCase& method : methods()) {
    SCOPED_TRACE(method.name);
    std::vector<uint16_t> colour = step_edge(kStepDark, kStepBright), mono = colour;
    ASSERT_EQ(sharpen_lightness(step_buffer(colour), method.params), 0);
    // The same settings run twice from equal images, differing in the preview flag, so the colour
    // result serves as the reference for the lightness.
    ASSERT_EQ(sharpen_lightness(step_buffer(mono), method.params, {1.0f, true}), 0);
    for (size_t i = 0; i < mono.size(); i += 3) {
      ASSERT_EQ(mono[i], colour[i]);
      // The neutral written by the preview is 32896, or 128 x 257, and not the 32768 of kNeutral
      // that step_edge uses.
      ASSERT_EQ(mono[i + 1], 32896);
      ASSERT_EQ(mono[i + 2], 32896);
    }
  }
}

// A reduced preview keeps a share of each radius and level (0.1, or 0.25 on a high-density
// display) and scales the rest with the view.
TEST(Sharpening, PreviewScaleShrinksRadiiAndLevels) {
  SharpeningStage p;
  p.usmRadiusS = p.dogRadius1S = p.dogRadius2S = p.rldeconRadiusS = p.highPassRadiusS =
      p.revealRadiusS = 2.0f;
  p.hybridBlurS = 3;
  p.hybridSharpenS = 9;
  p.usmAmount = 1.5f;
  // With radius 2 at scale 0.5 the result is 2 x 0.1 + 0.5 x 2 x 0.9 = 1.1, and 1.25 at high
  // density. Levels are rounded to whole numbers: blur 3 at 0.25 gives 0.3 + 0.675 = 0.975, so 1.
  // At scale 1 the two shares add up to the original value.
  const struct {
    double scale;
    bool high_density;
    float radius;
    int32_t blur, sharpen;
  } cases[] = {{1.0, false, 2.0f, 3, 9},
               {0.5, false, 1.1f, 2, 5},   // 9 x 0.1 + 0.5 x 9 x 0.9 = 4.95, rounded
               {0.5, true, 1.25f, 2, 6},   // 9 x 0.25 + 0.5 x 9 x 0.75 = 5.625
               {0.25, false, 0.65f, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << (c.high_density ? " high density" : ""));
    const SharpeningStage s = preview_sharpening(p, c.scale, c.high_density);
    for (const float r : {s.usmRadiusS, s.dogRadius1S, s.dogRadius2S, s.rldeconRadiusS,
                          s.highPassRadiusS, s.revealRadiusS})
      EXPECT_FLOAT_EQ(r, c.radius);
    EXPECT_EQ(s.hybridBlurS, c.blur);
    EXPECT_EQ(s.hybridSharpenS, c.sharpen);
    // Amounts are strengths, not distances in pixels, so the scale must leave them exactly as they
    // were.
    EXPECT_EQ(s.usmAmount, p.usmAmount);
  }
}

}  // namespace
