// The white-balance dropper: its sample size, and a grey patch of the colour chart sample
// picked through the preview processor's probe comes out neutral in the developed image.
#include "app/settingspanel/white_balance_dropper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app/document/engine_document.h"
#include "app/launch/app_services.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "settings/qv_settings.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/app/program_profiles.h"
#include "tests/support/colorchart_greys.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

TEST(WhiteBalanceDropper, SizeStaysWithinOneToOneHundredAndOne) {
  EXPECT_EQ(wbDropperSize(-5), 1);
  EXPECT_EQ(wbDropperSize(0), 1);
  EXPECT_EQ(wbDropperSize(3), 3);
  EXPECT_EQ(wbDropperSize(101), 101);
  EXPECT_EQ(wbDropperSize(500), 101);
}

using test_support::kChartGreyRadius;
using test_support::kChartGreyRow;
using test_support::kChartGreys;

// Largest over smallest channel mean of a square of the rendered image: 1 for a neutral grey.
double patchTint(const RenderedImage& image, int64_t cx, int64_t cy, int64_t radius) {
  std::array<double, 3> sum{};
  for (int64_t y = cy - radius; y < cy + radius; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(
        static_cast<const uint8_t*>(image.pixels.data) + y * image.pixels.row_bytes);
    for (int64_t x = cx - radius; x < cx + radius; ++x)
      for (size_t c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
  }
  return *std::max_element(sum.begin(), sum.end()) / *std::min_element(sum.begin(), sum.end());
}

class WhiteBalanceDropperDevelop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(app_test::make_program_services(root_ / "icc", program_), ""); }

  test_support::ScratchDir root_;
  app_test::ProgramServices program_;
};

TEST_F(WhiteBalanceDropperDevelop, APickedGreyPatchDevelopsNeutral) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const auto document = QVImageDocument::initWithContentsOfURL(sample, {});
  ASSERT_TRUE(document);
  QVSettings settings(std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
  const RenderedImage asShot = app_test::develop_to_srgb(program_.exportServices, sample, settings);

  for (const test_support::ChartGrey& grey : {kChartGreys[1], kChartGreys[2]}) {
    const auto processor = QVImageProcessor::initWithMode(
        ProcessorMode::Interactive, std::make_shared<QVAppProcessorServices>(program_.profiles));
    ASSERT_TRUE(processor);
    processor->setImageDocument(std::make_shared<EngineDocument>(document));
    processor->setSettings(&settings);
    ASSERT_EQ(processor->processImagePrep(true), 0);
    ASSERT_EQ(processor->setupPreviewBuffers(), 0);
    // The preview source is near a third of the image across: 15 of its pixels stay inside
    // the patch.
    constexpr int32_t kSampleSize = 15;
    float red = 0, green = 0, blue = 0;
    processor->getSourcePixelWBValuesAtX(static_cast<double>(grey.column),
                                         static_cast<double>(kChartGreyRow), kSampleSize, &red,
                                         &green, &blue, 1.0);
    ASSERT_NE(red, 0.0f) << grey.name;
    processor->setImageDocument(nullptr);

    QVSettings balanced(settings.services());
    balanced.setWhiteBalanceType(kWhiteBalanceCustom);
    balanced.setWBRedMultiplier(red);
    balanced.setWBGreenMultiplier(green);
    balanced.setWBBlueMultiplier(blue);
    const RenderedImage image =
        app_test::develop_to_srgb(program_.exportServices, sample, balanced);
    const double tint = patchTint(image, grey.column, kChartGreyRow, kChartGreyRadius);
    EXPECT_LE(tint, 1.01) << grey.name;
    // As shot the patch is far from neutral (1.87 when this was written): the dropper did the
    // work.
    EXPECT_GT(patchTint(asShot, grey.column, kChartGreyRow, kChartGreyRadius), 1.5) << grey.name;
  }
}

}  // namespace
