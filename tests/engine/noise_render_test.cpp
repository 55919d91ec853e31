#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "develop/noise/noise_reduction_calls.h"
#include "engine/processor.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

class NoiseRenderTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }
};

// With current settings and with older ones (version 0: chroma passes, medians and blurs;
// version 20: total variation with wavelets, scaled by ISO) the render runs its noise
// reduction and its hot and dead pixel filter instead of listing them as skipped, changes the
// image, and gives the same bytes on one and eight processors.
TEST_F(NoiseRenderTest, EverySettingsVersionRunsTheNoiseReductionOnAnyProcessorCount) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = {0.5, 1.0, 0.8};
  const auto chart = patch_chart({{60, 140, 200}, {200, 90, 40}, {128, 128, 128}}, 3 * kChartPatch);
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  int32_t version = 0;
  auto render = [&](bool noise_reduction, int cpus) {
    dispatch::ScopedCpuCount count(cpus);
    auto document = std::make_shared<FileDocument>(file.path());
    QVSettings settings;
    settings.setHighlightCorrection(0);
    if (noise_reduction) {
      settings.setNoiseReductionVersion(version);
      settings.setNoiseReductionType(1);
      settings.setNoiseReductionEarlyStage(10);
      settings.setNoiseReductionChrominance(20);
      settings.setNoiseReductionLuminance(20);
      settings.setNoiseReductionChromalogic(2);
      settings.setNoiseReductionHotThreshold(3);
      settings.setNoiseReductionDeadThreshold(7);
    }
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings);
    std::vector<uint16_t> image;
    EXPECT_EQ(p->processImagePrep(true), 0);
    EXPECT_EQ(render_source(*p, image), 0);
    EXPECT_TRUE(p->skippedStages().empty());
    return image;
  };
  const std::vector<uint16_t> plain = render(false, 8);
  for (const int32_t v : {30, 20, 0}) {
    version = v;
    const std::vector<uint16_t> one = render(true, 1);
    EXPECT_EQ(render(true, 8), one) << v;
    EXPECT_NE(plain, one) << v;
  }
}

// A reduced view's noise reduction is weaker by the square (early stage) and the cube (late
// stage) of the detail scale times the view factor; at 100 % nothing is reduced.
TEST(NoiseViewFactor, ReducedViewsScaleTheStrengthsByTheViewFactor) {
  EXPECT_DOUBLE_EQ(noise_view_factor(false, 0.5, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(noise_view_factor(true, 1.0, 1.0), 1.5);
  EXPECT_DOUBLE_EQ(noise_view_factor(true, 1.0, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(noise_view_factor(true, 0.5, 2.0), 0.75);
  NoiseReductionStage params;
  params.nrVersion = 30;
  params.nrBRadius = 20;
  _QVImageInfo info{};
  const OpponentNoiseReduction full = opponent_noise_reduction(params, info, 1.0, 1.5, 0);
  const LightnessNoiseReduction fullLate = lightness_noise_reduction(params, info, 1.0, 1.5, 0);
  EXPECT_FLOAT_EQ(full.luma, opponent_noise_reduction(params, info, 1.0, 1.0, 0).luma);
  // Half size on an ordinary display: s = 0.5 x (0.25 + 1) = 0.625.
  const double f = noise_view_factor(true, 0.5, 1.0);
  const double s = 0.5 * f;
  EXPECT_FLOAT_EQ(opponent_noise_reduction(params, info, 0.5, f, 0).luma,
                  static_cast<float>(full.luma * s * s));
  EXPECT_FLOAT_EQ(lightness_noise_reduction(params, info, 0.5, f, 0).guide_strength,
                  static_cast<float>(fullLate.guide_strength * s * s * s));
}

}  // namespace
}  // namespace engine_test
