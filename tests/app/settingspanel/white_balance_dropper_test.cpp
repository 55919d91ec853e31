// The white-balance dropper: multipliers from a square of source pixels, and a grey patch of
// the colour chart sample picked with it comes out neutral in the developed image.
#include "app/settingspanel/white_balance_dropper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app/app_services.h"
#include "app/engine_document.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"
#include "settings/qv_settings.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/app/program_profiles.h"
#include "tests/support/colorchart_greys.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

// A width x height image of one colour, with a 3 x 3 block of another at (4, 4).
struct Patchwork {
  int64_t width = 12, height = 10;
  std::vector<uint16_t> samples;
  Patchwork(std::array<uint16_t, 3> ground, std::array<uint16_t, 3> patch) {
    samples.resize(static_cast<size_t>(width * height * 3));
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) {
        const bool inPatch = x >= 3 && x <= 5 && y >= 3 && y <= 5;
        for (size_t c = 0; c < 3; ++c)
          samples[static_cast<size_t>((y * width + x) * 3) + c] = inPatch ? patch[c] : ground[c];
      }
  }
  ImageBuffer buffer() { return {samples.data(), height, width, width * 6}; }
};

TEST(WhiteBalanceDropper, BalancesTheSampledSquareOnGreen) {
  Patchwork image({1000, 1000, 1000}, {400, 900, 300});
  // Black 100: the patch reads 300, 800, 200 above it.
  const auto inside = dropperMultipliers(image.buffer(), 100, 4, 4, 3);
  ASSERT_TRUE(inside);
  EXPECT_DOUBLE_EQ((*inside)[0], 800.0 / 300.0);
  EXPECT_DOUBLE_EQ((*inside)[1], 1.0);
  EXPECT_DOUBLE_EQ((*inside)[2], 800.0 / 200.0);
  // A larger square takes in the neutral ground around the patch.
  const auto wider = dropperMultipliers(image.buffer(), 100, 4, 4, 5);
  ASSERT_TRUE(wider);
  EXPECT_LT((*wider)[0], (*inside)[0]);
  // At a corner the square is cut to the image.
  const auto corner = dropperMultipliers(image.buffer(), 100, 0, 0, 101);
  ASSERT_TRUE(corner);
  EXPECT_GT((*corner)[0], 1.0);
}

TEST(WhiteBalanceDropper, RefusesPointsOutsideAndChannelsWithoutLight) {
  Patchwork image({1000, 1000, 1000}, {100, 900, 300});
  for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{{-1, 4}, {12, 4}, {4, 10}}) {
    EXPECT_FALSE(dropperMultipliers(image.buffer(), 0, x, y, 3)) << x << "," << y;
  }
  // Red at the black level has no light to balance.
  EXPECT_FALSE(dropperMultipliers(image.buffer(), 100, 4, 4, 3));
  EXPECT_FALSE(dropperMultipliers(ImageBuffer{}, 0, 0, 0, 3));
  ImageBuffer shortRows = image.buffer();
  shortRows.row_bytes = 10;
  EXPECT_FALSE(dropperMultipliers(shortRows, 0, 4, 4, 3));
}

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
        ProcessorMode::Batch, std::make_shared<QVAppProcessorServices>(program_.profiles));
    ASSERT_TRUE(processor);
    processor->setImageDocument(std::make_shared<EngineDocument>(document));
    processor->setSettings(&settings);
    ASSERT_EQ(processor->processImagePrep(true), 0);
    const auto picked = dropperMultipliers(*processor, grey.column, kChartGreyRow, 41);
    ASSERT_TRUE(picked) << grey.name;
    processor->setImageDocument(nullptr);

    QVSettings balanced(settings.services());
    balanced.setWhiteBalanceType(kWhiteBalanceCustom);
    balanced.setWBRedMultiplier(static_cast<float>((*picked)[0]));
    balanced.setWBGreenMultiplier(static_cast<float>((*picked)[1]));
    balanced.setWBBlueMultiplier(static_cast<float>((*picked)[2]));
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
