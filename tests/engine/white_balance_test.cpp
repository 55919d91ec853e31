/*
 * Checks how white balance scales, red and blue relative to green, are measured from an image or a
 * camera record, and how the processor chooses between those sources. The first group of tests
 * calls the measuring functions on small synthetic images whose means give simple ratios. The
 * second group drives a processor through run(), which stores settings, updates the values and
 * reads back the parameters. Successive passes on one processor share its cached measurements, so
 * the order of calls within a test matters.
 */
#include "engine/white_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "settings/white_balance_modes.h"
#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::FakeDocument;
using engine_test::FakeWindow;
using Peer = ImageProcessorTestPeer;

// width x height pixels, the first `count` of them `bright`, the rest `rest`.
std::vector<uint16_t> image_of(size_t pixels, size_t count, std::array<uint16_t, 3> bright,
                               std::array<uint16_t, 3> rest) {
  std::vector<uint16_t> samples;
  for (size_t i = 0; i < pixels; ++i) {
    const auto& p = i < count ? bright : rest;
    samples.insert(samples.end(), p.begin(), p.end());
  }
  return samples;
}

// The buffer only points into `samples`, so the vector must outlive it and keep its size. Height
// follows from the sample count: 192 samples at width 8 are 64 pixels, so 8 rows of 48 bytes
// (three 2-byte samples a pixel).
ImageBuffer buffer_of(std::vector<uint16_t>& samples, int64_t width) {
  return {samples.data(), static_cast<int64_t>(samples.size() / 3) / width, width, width * 6};
}

// Green is the reference channel, so it must be exactly 1; red and blue come from divisions and
// get a rounding tolerance.
void expect_scales(const WhiteBalanceScales& scales, float red, float blue) {
  EXPECT_FLOAT_EQ(scales.red, red);
  EXPECT_EQ(scales.green, 1.0f);
  EXPECT_FLOAT_EQ(scales.blue, blue);
}

TEST(WhiteBalanceMeasurements, RecordWhitePatchMeansPerMosaicColour) {
  FakeDocument document;
  _QVImageInfo& info = document.record;
  info.filters = 0x94949494;  // R G on even rows, G B on odd rows
  info.levels.black = 64;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const bool even_row = row % 2 == 0, even_col = col % 2 == 0;
      // Above the black level of 64 red averages 100, green 200 and blue 50, so the scales are
      // 200/100 = 2 and 200/50 = 4. Without the black subtraction they would be 264/164 and
      // 264/114.
      const int level = even_row && even_col ? 100 : (!even_row && !even_col ? 50 : 200);
      info.colour.white[row][col] = static_cast<uint16_t>(64 + level);
    }
  }
  const auto scales = recordWhitePatchScales(info);
  ASSERT_TRUE(scales);
  expect_scales(*scales, 2.0f, 4.0f);

  for (int row = 1; row < 8; row += 2) {
    for (int col = 1; col < 8; col += 2)
      info.colour.white[row][col] = 64;  // blue at the black level
  }
  // With blue at the black level its mean is zero, and there is no ratio to form.
  EXPECT_FALSE(recordWhitePatchScales(info));
}

TEST(WhiteBalanceMeasurements, GrayWorldOfANeutralImageIsOne) {
  auto neutral = image_of(64, 0, {}, {1000, 1000, 1000});
  expect_scales(grayWorldScales(buffer_of(neutral, 8), 0, 10, 60000), 1.0f, 1.0f);
  // No pixel between the bounds: every mean counts as 1.
  expect_scales(grayWorldScales(buffer_of(neutral, 8), 0, 2000, 60000), 1.0f, 1.0f);
  auto cast = image_of(64, 0, {}, {2100, 1100, 600});
  // Less the black level of 100 the pixel is 2000, 1000, 500, which gives 1000/2000 and 1000/500.
  expect_scales(grayWorldScales(buffer_of(cast, 8), 100, 150, 60000), 0.5f, 2.0f);
}

// The means are summed in bands of rows: one processor and eight give the same scales.
TEST(WhiteBalanceMeasurements, GrayWorldIsTheSameOnOneAndEightProcessors) {
  // 97 rows do not divide evenly among eight processors, so bands of unequal height are covered
  // too.
  std::vector<uint16_t> samples(size_t{301} * 97 * 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<uint16_t>((i * 7919 + i / 3 * 104729) % 65536);
  }
  WhiteBalanceScales scales[2];
  for (int run = 0; run < 2; ++run) {
    dispatch::ScopedCpuCount cpus(run == 0 ? 1 : 8);
    scales[run] = grayWorldScales(buffer_of(samples, 301), 37, 500, 60000);
  }
  // Compared exactly, not within a tolerance: the number of bands must not change even the last
  // bit of the result.
  EXPECT_EQ(scales[0].red, scales[1].red);
  EXPECT_EQ(scales[0].blue, scales[1].blue);
  // Every band counts: red is 1000 in the upper half and 3000 in the lower, so only both halves
  // together give red the mean of green.
  std::vector<uint16_t> halves =
      image_of(64 * 64, 64 * 32, {1000, 2000, 4000}, {3000, 2000, 4000});
  dispatch::ScopedCpuCount cpus(8);
  // The red mean is (1000 + 3000) / 2 = 2000, equal to green. The upper half alone would give
  // 2000/1000 = 2 and the lower half 2000/3000.
  expect_scales(grayWorldScales(buffer_of(halves, 64), 0, 10, 60000), 1.0f, 0.5f);
}

TEST(WhiteBalanceMeasurements, WhitePatchAveragesTheBrightestOnePointFivePercent) {
  // 1000 pixels: the threshold count is 15. Fifteen bright pixels fill it alone; fourteen let
  // the grey pixels in.
  auto fifteen = image_of(1000, 15, {40000, 20000, 10000}, {1000, 1000, 1000});
  const auto alone = whitePatchScales(buffer_of(fifteen, 40), 0, 60000.0);
  ASSERT_TRUE(alone);
  expect_scales(*alone, 0.5f, 2.0f);

  auto fourteen = image_of(1000, 14, {40000, 20000, 10000}, {1000, 1000, 1000});
  const auto mixed = whitePatchScales(buffer_of(fourteen, 40), 0, 60000.0);
  ASSERT_TRUE(mixed);
  // Grey pixels add equal amounts to the three channels, which pulls both ratios towards 1: red
  // rises from 0.5 and blue falls from 2.
  EXPECT_GT(mixed->red, 0.5f);
  EXPECT_LT(mixed->blue, 2.0f);
}

TEST(WhiteBalanceMeasurements, PixelsBelowTheBlackLevelCountAsTheDarkest) {
  // Ten bright pixels are fewer than the 15 wanted, so dark ones have to join them. Counted as
  // zero they leave the ratios at 20000/40000 and 20000/10000; a subtraction that wrapped around
  // would turn 500 - 1000 into 65036, brighter than the bright pixels.
  auto image = image_of(1000, 10, {41000, 21000, 11000}, {500, 500, 500});
  const auto scales = whitePatchScales(buffer_of(image, 40), 1000, 60000.0);
  ASSERT_TRUE(scales);
  expect_scales(*scales, 0.5f, 2.0f);
}

TEST(WhiteBalanceMeasurements, WhitePatchWithoutQualifyingPixelsHasNoResult) {
  auto clipped = image_of(100, 0, {}, {65535, 65535, 65535});
  // These pixels all lie above the upper limit of 60000, while the black ones below hold no signal
  // at all.
  EXPECT_FALSE(whitePatchScales(buffer_of(clipped, 10), 0, 60000.0));
  auto black = image_of(100, 0, {}, {0, 0, 0});
  EXPECT_FALSE(whitePatchScales(buffer_of(black, 10), 0, 60000.0));
  EXPECT_FALSE(whitePatchScales(buffer_of(black, 10), 0, 0.0));
}

// ----- the processor's modes

struct Multipliers {
  float red, green, blue;
};

// Fixture whose record holds different camera (2, 1, 1.5) and daylight (1.9, 1, 1.4) triples, so
// the multipliers that come out show which source was used.
class WhiteBalanceModes : public engine_test::ProcessorTest {
 protected:
  void SetUp() override {
    _QVImageInfo& info = document_->record;
    info.levels.final_maximum = 4095;
    info.colour.camera_red = 2.0f;
    info.colour.camera_green = 1.0f;
    info.colour.camera_blue = 1.5f;
    info.colour.daylight_red = 1.9f;
    info.colour.daylight_green = 1.0f;
    info.colour.daylight_blue = 1.4f;
    info.levels.camera_base_exp = 0.5f;
  }

  // One full pass. The settings have to be stored before the update, which computes the parameters
  // from them. The processor keeps its state between calls, so a later run can see measurements
  // cached by an earlier one.
  Multipliers run(QVImageProcessor& p, int32_t mode, float r = 1, float g = 1, float b = 1) {
    QVSettings settings;
    settings.scalars().whiteBalanceType = mode;
    settings.scalars().wbRedMultiplier = r;
    settings.scalars().wbGreenMultiplier = g;
    settings.scalars().wbBlueMultiplier = b;
    p.setWhiteBalance(settings);
    p.updateWhiteBalanceValues();
    const ProcessingParameters& params = p.parameters();
    return {params.redMultiplier, params.greenMultiplier, params.blueMultiplier};
  }

  static void expect(const Multipliers& m, float r, float g, float b) {
    EXPECT_FLOAT_EQ(m.red, r);
    EXPECT_FLOAT_EQ(m.green, g);
    EXPECT_FLOAT_EQ(m.blue, b);
  }
};

TEST_F(WhiteBalanceModes, AsShotAndCustomModes) {
  auto p = processor();
  expect(run(*p, 0), 2.0f, 1.0f, 1.5f);
  expect(run(*p, 3, 0.0f, 1.0f, 1.0f), 2.0f, 1.0f, 1.5f);  // custom without a red value
  expect(run(*p, 13, 1.2f, 1.1f, 1.8f), 1.2f, 1.1f, 1.8f);
  // Mode 11 gives the camera triple although the settings carry multipliers of 1.
  expect(run(*p, 11), 2.0f, 1.0f, 1.5f);
}

TEST_F(WhiteBalanceModes, PresetsComeFromTheCatalogueThenTheRecordThenAsShot) {
  auto p = processor();
  services_->presets[{5, "Camera 1"}] = {2.5f, 1.0f, 1.25f};
  expect(run(*p, 5), 2.5f, 1.0f, 1.25f);
  services_->presets.clear();
  expect(run(*p, 5), 1.9f, 1.0f, 1.4f);
  // A zero red marks the daylight triple as absent, so the choice falls through to the camera
  // values. The document is taken again after the edit, before the next pass.
  document_->record.colour.daylight_red = 0.0f;
  retake_document(*p);
  expect(run(*p, 5), 2.0f, 1.0f, 1.5f);
}

TEST_F(WhiteBalanceModes, FoveonTriplesAreRelativeToDaylight) {
  float sunlight[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A non-null matrix is what switches to relative triples. Daylight over itself is 1, and the
  // camera triple becomes 2/1.9 and 1.5/1.4.
  document_->record.sigma.foveon_matrix_sunlight = sunlight;
  auto p = processor();
  expect(run(*p, 5), 1.0f, 1.0f, 1.0f);
  expect(run(*p, 0), 2.0f / 1.9f, 1.0f, 1.5f / 1.4f);
  // The array is local to this test while the record belongs to the fixture, so the pointer is
  // cleared before the array goes away.
  document_->record.sigma.foveon_matrix_sunlight = nullptr;
}

TEST_F(WhiteBalanceModes, MonochromeDemosaicForcesNeutralMultipliers) {
  auto p = processor();
  // Set directly in the parameters; it then overrides even the explicit custom multipliers passed
  // below.
  Peer::params(*p).demosaic.demosaicType = 410;
  expect(run(*p, 13, 1.2f, 1.0f, 1.8f), 1.0f, 1.0f, 1.0f);
}

TEST_F(WhiteBalanceModes, TheRecordsWhitePatchComesBeforeTheCameraValues) {
  _QVImageInfo& info = document_->record;
  info.colour.has_white_patch = 1;
  info.filters = 0x94949494;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      info.colour.white[row][col] =
          row % 2 == 0 && col % 2 == 0 ? 100 : (row % 2 && col % 2 ? 50 : 200);
    }
  }
  auto p = processor();
  // Blue tells the sources apart: the patch gives 200/50 = 4 where the camera has 1.5. Red is 2 in
  // both.
  expect(run(*p, 0), 2.0f, 1.0f, 4.0f);
}

TEST_F(WhiteBalanceModes, MeasurementsRunOnTheSourceAndAreCached) {
  _QVImageInfo& info = document_->record;
  // Without camera red and blue there is no as-shot triple that could hide the measured values.
  info.colour.camera_red = info.colour.camera_blue = 0.0f;
  auto p = processor();
  Peer::setSource(*p, 8, 8, image_of(64, 0, {}, {2000, 1000, 500}));
  expect(run(*p, 1), 0.5f, 1.0f, 2.0f);  // no automatic triple: gray world
  EXPECT_FLOAT_EQ(p->parameters().grayWorldRed, 0.5f);

  // A new source alone does not measure again; a colour-matrix change does.
  Peer::setSource(*p, 8, 8, image_of(64, 0, {}, {1000, 1000, 1000}));
  expect(run(*p, 1), 0.5f, 1.0f, 2.0f);
  QVSettings settings;
  // Even unchanged default settings drop the cached measurement, so the next pass reads the
  // neutral source.
  p->setColorMatrix(settings);
  expect(run(*p, 1), 1.0f, 1.0f, 1.0f);

  info.colour.auto_red = 1.7f;
  info.colour.auto_green = 1.0f;
  info.colour.auto_blue = 1.3f;
  retake_document(*p);
  // The record's automatic triple is now present and takes precedence over the gray-world
  // measurement.
  expect(run(*p, 1), 1.7f, 1.0f, 1.3f);

  // 40 x 25 is 1000 pixels, so the 15 bright ones are exactly the white patch: 2000/4000 and
  // 2000/1000. Mode 2 has not run before in this test, so it has no earlier result to reuse.
  Peer::setSource(*p, 40, 25, image_of(1000, 15, {4000, 2000, 1000}, {100, 100, 100}));
  expect(run(*p, 2), 0.5f, 1.0f, 2.0f);
}

// The settings' thread changes the colour matrix while the preview thread measures: the change
// wins. The pass under way uses its measurement, but it is not kept, and the next pass
// measures the image again.
TEST_F(WhiteBalanceModes, AMeasurementMadeBeforeAColourMatrixChangeIsNotKept) {
  _QVImageInfo& info = document_->record;
  info.colour.camera_red = info.colour.camera_blue = 0.0f;
  const std::vector<uint16_t> cast = image_of(1000, 15, {4000, 2000, 1000}, {1000, 2000, 4000});
  const std::vector<uint16_t> neutral = image_of(1000, 15, {4000, 4000, 4000}, {100, 100, 100});
  for (const int32_t mode : {kWhiteBalanceAutomatic, kWhiteBalanceWhitePatch}) {
    SCOPED_TRACE(mode);
    auto p = processor();
    Peer::setSource(*p, 40, 25, cast);
    // The hook plays the settings' thread from inside the measuring pass, which gives the same
    // interleaving on every run without a second thread.
    Peer::onWhiteMeasured(*p, [&] {
      Peer::setSource(*p, 40, 25, neutral);
      p->setColorMatrix(QVSettings());
    });
    const Multipliers measured = run(*p, mode);
    // The cast image is not neutral, so a red other than 1 shows that this pass still used its own
    // measurement. The -99 values show that neither cache was filled.
    EXPECT_NE(measured.red, 1.0f);
    EXPECT_EQ(p->parameters().grayWorldRed, -99.0f);
    EXPECT_EQ(p->parameters().whitePatchRed, -99.0f);
    // The hook is removed first, or it would change the colour matrix again during the second
    // pass.
    Peer::onWhiteMeasured(*p, {});
    expect(run(*p, mode), 1.0f, 1.0f, 1.0f);
  }
}

TEST_F(WhiteBalanceModes, NothingToMeasureLeavesNeutralMultipliers) {
  _QVImageInfo& info = document_->record;
  info.colour.camera_red = info.colour.camera_blue = 0.0f;
  auto p = processor();
  // Neither camera values nor a source image exist here, so both modes fall back to 1.
  expect(run(*p, 0), 1.0f, 1.0f, 1.0f);
  expect(run(*p, 2), 1.0f, 1.0f, 1.0f);
}

TEST_F(WhiteBalanceModes, LevelsExposureAndAnEmptyRange) {
  auto p = processor();
  QVSettings settings;
  settings.scalars().exposureCompensation = 1.0f;
  p->setExposure(settings);
  run(*p, 0);
  EXPECT_FLOAT_EQ(p->parameters().baseMultiplier, 65535.0f / 4095.0f);
  // The setting's 1 stop and the camera's baseline of 0.5 add up before the power: 2^1.5, about
  // 2.83.
  EXPECT_FLOAT_EQ(p->parameters().exposure, std::exp2(1.5f));
  EXPECT_FLOAT_EQ(p->parameters().camera_baseline_exp_comp, 0.5f);

  // A black level above the white level leaves the base multiplier finite.
  settings.scalars().colorMatrixBlackLevel = 100.0f;
  settings.scalars().colorMatrixWhiteLevel = 50.0f;
  p->setColorMatrix(settings);
  run(*p, 0);
  // The result equals a division by a range of 1, instead of by 50 - 100 or zero.
  EXPECT_FLOAT_EQ(p->parameters().baseMultiplier, 65535.0f);
}

TEST_F(WhiteBalanceModes, ThePanelSeesComputedValuesOfTheInteractiveProcessorOnly) {
  services_->panel = std::make_shared<engine_test::FakePanel>();
  auto batch = processor();
  run(*batch, 0);
  EXPECT_TRUE(services_->panel->shown.empty());

  auto interactive = processor(ProcessorMode::Interactive);
  interactive->setImageWindowController(std::make_shared<FakeWindow>());
  run(*interactive, 0);
  run(*interactive, 13, 1.2f, 1.0f, 1.8f);
  run(*interactive, 16, 1.2f, 1.0f, 1.8f);
  // Only mode 0 computes its values. Modes 13 and 16 are passed multipliers and add no entry.
  ASSERT_EQ(services_->panel->shown.size(), 1u);
  EXPECT_EQ(services_->panel->shown[0], std::make_tuple(2.0f, 1.0f, 1.5f, false));
}

}  // namespace
