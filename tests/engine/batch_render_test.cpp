/*
 * Renders small synthetic DNG files through the batch processor and checks the pixels, the chosen
 * pipeline, the reported statuses and the skipped stages. A chart of flat patches is written to a
 * temporary file, opened as a document and handed with its settings to a processor.
 * processImagePrep must run first, since it yields the source bitmap, the parameters and the
 * colour profiles that the render and the checks read. Expected colours are worked out separately,
 * by camera_rgb for core processing and by Little CMS for the profiles. Other tests compare two
 * renders with each other, for instance on one and on eight threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "develop/monochrome/monochrome_transfer.h"
#include "develop/vibrance.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/open_raw_image.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

// A document over a file opened by the raw decoder.
class BatchFileDocument : public FakeDocument {
 public:
  // The argument has been moved into the member, so the body must read path and not file. A file
  // that cannot be opened does not throw: the result stays in status, where 0 means success, and
  // the tests that rely on it check it first.
  explicit BatchFileDocument(std::filesystem::path file) : path(std::move(file)) {
    status = open_raw_image(path.c_str(), &record, 0, false, 0, 0, 0, 0);
    dng = true;
  }
  std::string filePath() const override { return path.string(); }
  std::filesystem::path path;
  int status = -1;
};

// Core processing of a flat patch without tone work: levels, white balance, exposure gain and
// the matrix (one row per input channel), as 16-bit values.
std::array<uint16_t, 3> camera_rgb(const uint16_t* demosaiced, double black, double white,
                                   const float (&multipliers)[3], double gain,
                                   const float (&matrix)[3][3]) {
  // Nothing is clamped at this point. A sample halfway between black and white with multiplier 1.5
  // and gain 2 gives 1.5, and the matrix has to see that value, not 1.0.
  double balanced[3], mixed[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    balanced[c] = (demosaiced[c] - black) / (white - black) * multipliers[c] * gain;
  // The input channel k picks the row and the output channel j the column. With the matrix used
  // below, output red is 1.1 of red minus 0.1 of green; swapping the indices would apply the
  // transposed matrix.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) mixed[j] += balanced[k] * matrix[k][j];
  std::array<uint16_t, 3> camera;
  // The clamp comes after the matrix, whose negative terms can push a channel below 0 and whose
  // gains can push it above 1. Without it the conversion to 16 bits would not hold such values.
  for (int c = 0; c < 3; ++c)
    camera[c] = static_cast<uint16_t>(std::lround(std::clamp(mixed[c], 0.0, 1.0) * 65535));
  return camera;
}

// Sets the output profile to sRGB before a test runs, so expected colours can be computed against
// a known output. The services object is shared by all processors a test creates, so a change to
// it affects later ones as well.
class BatchRenderTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  // Only assembles the processor and leaves the preparation to the caller, who may want to attach
  // a job first. It passes on the address of the settings, and the tests declare those before the
  // processor so that they outlive it.
  std::shared_ptr<QVImageProcessor> batch(const std::shared_ptr<BatchFileDocument>& document,
                                          const QVSettings& settings) {
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings);
    return p;
  }
};

TEST_F(BatchRenderTest, FlatPatchesMatchTheirOwnColourTransform) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  // The multipliers are the inverse of the neutral relative to green, so this neutral must give
  // 2.0 for red and 1.5 for blue, as checked after the preparation.
  options.neutral = {1.0 / 2.0, 1.0, 1.0 / 1.5};
  const std::vector<std::array<uint16_t, 3>> colours = {
      {40, 40, 40}, {90, 60, 40}, {50, 80, 110}, {120, 120, 120}, {30, 100, 50}};
  const auto chart = patch_chart(colours);
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  auto document = std::make_shared<BatchFileDocument>(file.path());
  ASSERT_EQ(document->status, 0);

  QVSettings settings;
  // One stop doubles the light, hence the gain of 2.0 given to camera_rgb below.
  settings.setExposureCompensation(1.0f);
  // Highlight correction has no counterpart in camera_rgb, so it is switched off to keep the two
  // calculations comparable.
  settings.setHighlightCorrection(0);
  // Each column adds up to 1, so a neutral pixel stays neutral: output green is -0.05 + 1.2 -
  // 0.15.
  const float matrix[3][3] = {{1.1f, -0.05f, -0.05f}, {-0.1f, 1.2f, -0.1f}, {0.0f, -0.15f, 1.15f}};
  settings.setColorMatrix(matrix);
  auto p = batch(document, settings);

  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_EQ(p->pipelineType(), PipelineKind::WholeChain);
  const ProcessingParameters& params = p->parameters();
  EXPECT_NEAR(params.redMultiplier, 2.0f, 1e-3);
  EXPECT_NEAR(params.blueMultiplier, 1.5f, 1e-3);
  // The loader moves the levels to the top of the 16-bit range.
  const double black = params.black, white = params.src_max;
  // The span of 3839 raw levels must grow eightfold, to about 30700. Black and white are therefore
  // taken from the parameters from here on and not from the file options.
  EXPECT_NEAR((white - black) / (4095.0 - 256.0), 8.0, 0.01);
  const ColorWorld& world = p->colorWorld();
  // The expected colour goes straight from the source profile to the output. Any further profile
  // in the colour world would make that comparison invalid, so the test stops here if one is
  // present.
  ASSERT_TRUE(world.srcProfile);
  ASSERT_FALSE(world.bwProfile || world.fxProfile || world.labCurvesProfile ||
               world.chromaCurveProfile || world.rgbCurvesProfile || world.workingProfile);

  const QVBitmap source = p->sourceBitmap();
  const _QVImageInfo& info = p->imageDocumentInfo();
  // The bitmap leaves out the trimmed borders, so positions on the chart must have the trims
  // subtracted before they are used in it.
  ASSERT_EQ(source.width, static_cast<uint64_t>(chart.width - info.geometry.left_trim -
                                                info.geometry.right_trim));
  ASSERT_EQ(source.height, static_cast<uint64_t>(chart.height - info.geometry.top_trim -
                                                 info.geometry.bottom_trim));
  std::vector<uint16_t> out(source.width * source.height * 3);
  const QVBitmap destination = rgb48Bitmap(out.data(), source.width, source.height);
  ASSERT_EQ(p->processImage(source, destination, true, true), 0);
  EXPECT_TRUE(p->skippedStages().empty());

  // The expected values: levels, white balance, +1 EV and the matrix on the demosaiced
  // centre of each patch, then the source profile to sRGB by Little CMS.
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  LcmsProfileHandle in = icc_profile_open(world.srcProfile.get(), context);
  LcmsProfileHandle srgb = icc_profile_open(services_->output.get(), context);
  ASSERT_TRUE(in && srgb);
  LcmsTransformHandle transform(cmsCreateTransformTHR(context, in.get(), TYPE_RGB_16, srgb.get(),
                                                      TYPE_RGB_16, INTENT_PERCEPTUAL, 0));
  ASSERT_TRUE(transform);
  const float mult[3] = {2.0f, 1.0f, 1.5f};
  const uint64_t y = kChartPatch / 2 - static_cast<uint64_t>(info.geometry.top_trim);
  for (size_t i = 0; i < colours.size(); ++i) {
    // Aims at the middle of the patch, away from its borders, where demosaicing would mix in the
    // neighbouring colour.
    const uint64_t x =
        i * kChartPatch + kChartPatch / 2 - static_cast<uint64_t>(info.geometry.left_trim);
    const uint16_t* s = bitmap_pixel(source, x, y);
    const std::array<uint16_t, 3> camera = camera_rgb(s, black, white, mult, 2.0, matrix);
    uint16_t want[3];
    cmsDoTransform(transform.get(), camera.data(), want, 1);
    const uint16_t* got = bitmap_pixel(destination, x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "patch " << i << " ch " << c;
    // Guards against a match of two black images, which the comparison above would accept.
    EXPECT_GT(got[0] + got[1] + got[2], 3000) << i;
    // The demosaiced patch is the mosaic's flat value (the white balance of the neutral).
    const double linear = test_support::srgb_to_linear(colours[i][1] / 255.0);
    // Green has a multiplier of 1, so its linear value lands directly between black and white. A
    // green of 40 is about 0.021 linear, some 650 levels above black.
    EXPECT_NEAR(s[1], black + linear * (white - black), 8.0) << i;
  }
  cmsDeleteContext(context);
}

TEST_F(BatchRenderTest, CancelledRenderAndPreparationAnswerCancelled) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  const auto chart = patch_chart({{100, 100, 100}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  auto document = std::make_shared<BatchFileDocument>(file.path());
  ASSERT_EQ(document->status, 0);
  QVSettings settings;
  auto p = batch(document, settings);
  ASSERT_EQ(p->processImagePrep(true), 0);
  const QVBitmap source = p->sourceBitmap();
  std::vector<uint16_t> out(source.width * source.height * 3);
  // The preparation has already succeeded, so the source bitmap is valid and the cancellation
  // alone can make the render fail.
  p->cancelCurrentProcessing();
  EXPECT_EQ(
      p->processImage(source, rgb48Bitmap(out.data(), source.width, source.height), true, true),
      -9999);
  // No second cancel call is made: the request still holds after the render has answered it, and a
  // new preparation is refused too.
  EXPECT_EQ(p->processImagePrep(true), -9999);
}

TEST_F(BatchRenderTest, SameImageOnOneAndEightThreads) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = {0.6, 1.0, 0.7};
  const auto chart = patch_chart({{40, 200, 90}, {230, 30, 120}, {10, 10, 250}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  std::vector<uint16_t> images[2];
  int index = 0;
  // The CPU count applies for one pass of the loop. Document, settings and processor are made anew
  // in each pass, so the second image cannot reuse results of the first.
  for (int cpus : {1, 8}) {
    dispatch::ScopedCpuCount count(cpus);
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    settings.setExposureCompensation(0.5f);
    auto p = batch(document, settings);
    ASSERT_EQ(p->processImagePrep(true), 0);
    ASSERT_EQ(render_source(*p, images[index]), 0);
    ++index;
  }
  // Compared without tolerance, because the way the work is divided among threads must not change
  // a single sample.
  EXPECT_EQ(images[0], images[1]);
}

TEST_F(BatchRenderTest, TheLabOrderKeepsTheColours) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = {0.5, 1.0, 0.8};
  const auto chart = patch_chart({{60, 140, 200}, {200, 90, 40}, {128, 128, 128}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  std::vector<uint16_t> images[2];
  SkippedStages skipped[2];
  PipelineKind pipelines[2] = {PipelineKind::None, PipelineKind::None};
  // The first pass has no sharpening and takes the direct order; the second selects a sharpening
  // type, which is enough to switch to the Lab order.
  for (int detail = 0; detail < 2; ++detail) {
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    settings.setHighlightCorrection(0);
    if (detail == 1) {
      // Unsharp mask without amount: the Lab order without changing a pixel.
      settings.setSharpenType(2);
      settings.setSharpenUSMAmount(0);
    }
    auto p = batch(document, settings);
    ASSERT_EQ(p->processImagePrep(true), 0);
    ASSERT_EQ(render_source(*p, images[detail], false), 0);
    skipped[detail] = p->skippedStages();
    pipelines[detail] = p->pipelineType();
  }
  EXPECT_EQ(pipelines[0], PipelineKind::WholeChain);
  EXPECT_EQ(pipelines[1], PipelineKind::Lab);
  EXPECT_TRUE(skipped[0].empty());
  EXPECT_TRUE(skipped[1].empty());
  // Through 16-bit Lab and back every pixel stays within the rounding of the Lab encoding of
  // the direct transform's colours, the saturated blue included.
  ASSERT_EQ(images[0].size(), images[1].size());
  // The assertion ends the test at the first sample that is off, so a wrong image does not print a
  // message for each of its samples.
  for (size_t i = 0; i < images[0].size(); ++i)
    ASSERT_NEAR(images[1][i], images[0][i], 4) << "sample " << i;
}

// The default unsharp mask runs in the render: nothing is listed as skipped, the patch
// borders change, the patch centres keep their colour, and one and eight threads agree.
TEST_F(BatchRenderTest, SharpeningRunsInTheLabOrder) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  const auto chart = patch_chart({{60, 140, 200}, {200, 90, 40}, {128, 128, 128}}, 3 * kChartPatch);
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  std::vector<uint16_t> images[3];
  uint64_t width = 0;
  for (int run = 0; run < 3; ++run) {
    // Run 0 is the unsharpened reference on eight threads, run 1 sharpens on one thread and run 2
    // sharpens on eight. Runs 1 and 2 must be equal, and either one shows the effect against run
    // 0.
    dispatch::ScopedCpuCount count(run == 1 ? 1 : 8);
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    settings.setHighlightCorrection(0);
    settings.setSharpenType(2);
    // The reference keeps the sharpening type and drops only the amount, so it goes through the
    // Lab order as well and the differences come from the sharpening, not from the change of
    // order.
    if (run == 0) settings.setSharpenUSMAmount(0);
    auto p = batch(document, settings);
    ASSERT_EQ(p->processImagePrep(true), 0);
    ASSERT_EQ(render_source(*p, images[run], false), 0);
    width = p->sourceBitmap().width;
    EXPECT_EQ(p->pipelineType(), PipelineKind::Lab);
    EXPECT_TRUE(p->skippedStages().empty());
  }
  EXPECT_EQ(images[1], images[2]);
  size_t changed = 0, far = 0;
  for (size_t i = 0; i < images[0].size(); ++i) {
    const int difference = std::abs(images[1][i] - images[0][i]);
    // A difference of up to 64 of 65535 levels is not counted, which keeps small rounding
    // differences out of the count.
    changed += difference > 64;
    far = std::max<size_t>(far, static_cast<size_t>(difference));
  }
  EXPECT_GT(changed, 0u);
  EXPECT_GT(far, 1000u);
  for (const int column : {kChartPatch / 2, kChartPatch + kChartPatch / 2}) {
    // The row at half the height of the chart, then the column, times three samples per pixel.
    // Sharpening should act at the borders, so the patch centres may differ by 4 levels at most.
    const size_t centre = ((3 * kChartPatch / 2) * width + static_cast<uint64_t>(column)) * 3;
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(images[1][centre + c], images[0][centre + c], 4) << column;
  }
}

TEST_F(BatchRenderTest, LensCorrectionsStartAgainFromTheDemosaicedImage) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  const auto chart = patch_chart({{120, 120, 120}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  auto document = std::make_shared<BatchFileDocument>(file.path());
  QVSettings plain;
  // The processor without correction supplies the reference image. Both processors share one
  // document, so a correction that altered the document's own data would show up when the vignette
  // is switched off.
  auto reference = batch(document, plain);
  ASSERT_EQ(reference->processImagePrep(true), 0);
  const QVBitmap uncorrected = reference->sourceBitmap();
  const uint64_t cx = uncorrected.width / 2, cy = uncorrected.height / 2;
  // Needed for the comparison below, because the corrected image no longer contains the black
  // level.
  const double black = reference->parameters().black;

  QVSettings vignette;
  vignette.setVignettingEnabled(true);
  vignette.setVignettingAmount(30);
  vignette.setVignettingMidpoint(50);
  vignette.setVignettingRadius(100);
  auto p = batch(document, vignette);
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_TRUE(p->skippedStages().empty());
  // Black has to be removed before the vignette gain is applied; a gain on the raw value would
  // raise the black offset towards the corners along with the light.
  EXPECT_TRUE(p->parameters().blackSubtractedForVignette);
  const QVBitmap corrected = p->sourceBitmap();
  // The centre loses the black level only; the corner is brightened by about 1.88.
  EXPECT_NEAR(bitmap_pixel(corrected, cx, cy)[1], bitmap_pixel(uncorrected, cx, cy)[1] - black, 2);
  // The bound of 1.7 lies a little under the expected gain, so the check shows a clear brightening
  // of the corner without fixing its exact amount.
  EXPECT_GT(bitmap_pixel(corrected, 0, 0)[1], 1.7 * (bitmap_pixel(uncorrected, 0, 0)[1] - black));

  // Switching the vignette off again brings back the plain demosaiced image, not a second
  // pass over the corrected one.
  p->setSettings(&plain);
  // The same processor is prepared again on purpose: it still holds the corrected bitmap and has
  // to go back to the image from before the correction.
  ASSERT_EQ(p->processImagePrep(true), 0);
  // A flag left over from the last preparation would claim that black is gone from an image that
  // contains it again.
  EXPECT_FALSE(p->parameters().blackSubtractedForVignette);
  const QVBitmap again = p->sourceBitmap();
  // The sizes must match first, since the comparison of bytes reads the full length from both
  // bitmaps.
  ASSERT_EQ(again.height * again.rowBytes, uncorrected.height * uncorrected.rowBytes);
  EXPECT_EQ(std::memcmp(again.data, uncorrected.data, again.height * again.rowBytes), 0);
}

// A lens correction that fails by itself (a vignette centre outside the image) is skipped and
// said so; the preparation goes on with the demosaiced image and does not read as cancelled.
TEST_F(BatchRenderTest, FailedLensCorrectionIsSkippedNotCancelled) {
  const auto chart = patch_chart({{120, 120, 120}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  auto document = std::make_shared<BatchFileDocument>(file.path());
  QVSettings plain;
  auto reference = batch(document, plain);
  ASSERT_EQ(reference->processImagePrep(true), 0);
  const QVBitmap uncorrected = reference->sourceBitmap();

  QVSettings off_centre;
  off_centre.setVignettingEnabled(true);
  off_centre.setVignettingAmount(30);
  // This offset moves the centre of the vignette out of the image, which makes the correction fail
  // while the file and the other settings remain usable.
  off_centre.setVignettingXOffset(1000);
  auto p = batch(document, off_centre);
  // The preparation still answers 0, where a cancelled one would answer -9999. The failure shows
  // only in the list of skipped stages.
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_EQ(p->skippedStages(), SkippedStages{SkippedStage::LensCorrections});
  const QVBitmap kept = p->sourceBitmap();
  ASSERT_EQ(kept.height * kept.rowBytes, uncorrected.height * uncorrected.rowBytes);
  // The image must equal the reference byte for byte, so a correction that fails may not leave a
  // partly changed bitmap behind.
  EXPECT_EQ(std::memcmp(kept.data, uncorrected.data, kept.height * kept.rowBytes), 0);
}

// One colour-matching order: the settings that choose it, and the steps the render must take
// after core processing: chains of profiles ("SI" source to internal RGB; S, I, L Lab, O
// output, D the RGB-curves link), "g" for grey lightness and "m" for the lightness mixer of
// luminance weights (on a flat patch its cleaned ratio is the pixel's own, held to 1), "v" for
// vibrance 30.
struct ColourOrderCase {
  const char* name;
  PipelineKind pipeline;
  // Raw setting values that go straight to the setters. Together they decide the order: with no
  // black and white or vibrance, sharpening type 2 leads to Lab, while either of them combined
  // with it leads to InternalRGBLab.
  int32_t bwType, vibrance, sharpenType, exposureType;
  // Each entry is one step, carried out on the result of the one before. The first and last
  // letters of a chain also fix the pixel formats, so SL takes RGB and returns Lab.
  std::vector<std::string> steps;
  SkippedStages skipped;
  // A value other than 1 brings in the RGB curves link; cases without curves leave it at the
  // default.
  float rgbCurveGamma = 1.0f;
};

TEST_F(BatchRenderTest, EachColourOrderMatchesItsOwnTransformsOnOneAndEightThreads) {
  // The place of the Lab step differs between the monochrome orders: grey lightness works on
  // internal RGB before Lab, whereas vibrance alone goes to Lab first and returns to internal RGB.
  // In IODOO the first O reaches output values, D applies the curves to them, and the last two O
  // lead back through the connection space to the output.
  const ColourOrderCase cases[] = {
      {"direct", PipelineKind::WholeChain, 0, 0, 0, 1, {"SO"}, {}},
      {"Lab", PipelineKind::Lab, 0, 0, 2, 1, {"SL", "LO"}, {}},
      {"RGB, vibrance", PipelineKind::InternalRGB, 0, 30, 0, 1, {"SI", "v", "IO"}, {}},
      {"RGB, grey lightness", PipelineKind::InternalRGB, 3, 0, 0, 1, {"SI", "g", "IO"}, {}},
      // Exposure on luminance: the pixels still enter through the source profile.
      {"RGB, luminance exposure", PipelineKind::InternalRGB, 0, 0, 0, 2, {"SI", "IO"}, {}},
      {"monochrome, grey lightness",
       PipelineKind::InternalRGBLab,
       3,
       0,
       2,
       1,
       {"SI", "g", "IL", "LO"},
       {}},
      {"monochrome, mixer", PipelineKind::InternalRGBLab, 2, 0, 2, 1, {"SI", "m", "IL", "LO"}, {}},
      {"monochrome, vibrance",
       PipelineKind::InternalRGBLab,
       0,
       30,
       2,
       1,
       {"SL", "LI", "v", "IO"},
       {}},
      // RGB curves run in the output space (no working profile) before the output.
      {"RGB, RGB curves", PipelineKind::InternalRGB, 3, 0, 0, 1, {"SI", "g", "IODOO"}, {}, 0.7f},
      {"monochrome, RGB curves",
       PipelineKind::InternalRGBLab,
       3,
       0,
       2,
       1,
       {"SI", "g", "IL", "LODOO"},
       {},
       0.7f},
      {"monochrome, vibrance, RGB curves",
       PipelineKind::InternalRGBLab,
       0,
       30,
       2,
       1,
       {"SL", "LI", "v", "IODOO"},
       {},
       0.7f},
  };
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = {0.5, 1.0, 0.8};
  const std::vector<std::array<uint16_t, 3>> colours = {
      {10, 10, 250}, {230, 30, 120}, {40, 200, 90}, {128, 128, 128}, {20, 20, 20}};
  // Tall enough for the strip workers to cut it on eight processors.
  const auto chart = patch_chart(colours, 3 * kChartPatch);
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  const float matrix[3][3] = {{1.1f, -0.05f, -0.05f}, {-0.1f, 1.2f, -0.1f}, {0.0f, -0.15f, 1.15f}};

  for (const ColourOrderCase& order : cases) {
    SCOPED_TRACE(order.name);
    std::vector<uint16_t> images[2];
    for (int run = 0; run < 2; ++run) {
      dispatch::ScopedCpuCount count(run == 0 ? 1 : 8);
      auto document = std::make_shared<BatchFileDocument>(file.path());
      ASSERT_EQ(document->status, 0);
      QVSettings settings;
      settings.setHighlightCorrection(0);
      // Half a stop is a gain of the square root of 2, the value passed to camera_rgb below.
      settings.setExposureCompensation(0.5f);
      settings.setColorMatrix(matrix);
      settings.setBWType(order.bwType);
      settings.setVibrance(order.vibrance);
      settings.setSharpenType(order.sharpenType);
      settings.setSharpenUSMAmount(0);  // the order, not the sharpening, is under test
      settings.setExposureType(order.exposureType);
      settings.setRGBCurveGamma(order.rgbCurveGamma);
      auto p = batch(document, settings);
      ASSERT_EQ(p->processImagePrep(true), 0);
      // The steps of the case describe this order only, so comparing pixels after another choice
      // would say nothing.
      ASSERT_EQ(p->pipelineType(), order.pipeline);
      const QVBitmap source = p->sourceBitmap();
      images[run].resize(source.width * source.height * 3);
      const QVBitmap destination = rgb48Bitmap(images[run].data(), source.width, source.height);
      ASSERT_EQ(p->processImage(source, destination, true, true), 0);
      EXPECT_EQ(p->skippedStages(), order.skipped);
      // The transforms are checked against the image made on one thread; the image from eight
      // threads is covered by the comparison after the loop.
      if (run == 1) continue;

      // The test's own transforms, evaluated without lookup tables.
      const ColorWorld& world = p->colorWorld();
      // The steps have no letter for either profile, so with one of them present the expected
      // colours would miss a conversion.
      ASSERT_FALSE(world.bwProfile || world.workingProfile);
      ASSERT_EQ(world.rgbCurvesProfile != nullptr, order.rgbCurveGamma != 1.0f);
      cmsContext context = cmsCreateContext(nullptr, nullptr);
      // Keyed by the letters used in the steps. D exists only in the cases with RGB curves, which
      // the assertion above has tied to the gamma.
      std::map<char, LcmsProfileHandle> profiles;
      profiles['S'] = icc_profile_open(world.srcProfile.get(), context);
      profiles['I'] = icc_profile_open(services_->internal.get(), context);
      profiles['L'] = icc_profile_open(world.labProfile.get(), context);
      profiles['O'] = icc_profile_open(services_->output.get(), context);
      if (world.rgbCurvesProfile)
        profiles['D'] = icc_profile_open(world.rgbCurvesProfile.get(), context);
      const ProcessingParameters& params = p->parameters();
      const float mult[3] = {params.redMultiplier, params.greenMultiplier, params.blueMultiplier};
      const _QVImageInfo& info = p->imageDocumentInfo();
      const uint64_t y = kChartPatch / 2 - static_cast<uint64_t>(info.geometry.top_trim);
      for (size_t i = 0; i < colours.size(); ++i) {
        const uint64_t x =
            i * kChartPatch + kChartPatch / 2 - static_cast<uint64_t>(info.geometry.left_trim);
        // The pixel after core processing, which the steps then overwrite one after another until
        // it holds the expected output.
        std::array<uint16_t, 3> want = camera_rgb(bitmap_pixel(source, x, y), params.black,
                                                  params.src_max, mult, std::sqrt(2.0), matrix);
        for (const std::string& step : order.steps) {
          if (step == "g") {
            // Grey is the midpoint of the largest and smallest channel: 10000, 30000 and 12000
            // give 20000. The sum is formed as an int, so two values near 65535 do not overflow.
            const auto [low, high] = std::minmax({want[0], want[1], want[2]});
            want.fill(static_cast<uint16_t>((low + high) / 2));
            continue;
          }
          if (step == "v") {
            // The setting of 30 corresponds to an amount of 0.3. The pixel is read and written in
            // place.
            apply_vibrance(want.data(), want.data(), 1, 0.3f);
            continue;
          }
          if (step == "m") {
            const float ratio = std::min(
                lightness_mix_ratio(want[0], want[1], want[2], {0.299f, 0.587f, 0.114f, 0}, true),
                1.0f);
            // The ratio scales the pixel's luminance, and half a level is added before the value
            // is cut to an integer. The three channels receive the same result.
            want.fill(monochrome_truncate(monochrome_luminance(want[0], want[1], want[2]) * ratio +
                                          0.5f));
            continue;
          }
          auto format = [](char space) { return space == 'L' ? TYPE_Lab_16 : TYPE_RGB_16; };
          std::vector<cmsHPROFILE> chain;
          for (char name : step) chain.push_back(profiles[name].get());
          // A chain is one transform, so its values are rounded to 16 bits at its end and not
          // between its profiles. Splitting a chain into steps would therefore change the expected
          // value slightly.
          LcmsTransformHandle transform(cmsCreateMultiprofileTransformTHR(
              context, chain.data(), static_cast<cmsUInt32Number>(chain.size()),
              format(step.front()), format(step.back()), INTENT_PERCEPTUAL,
              cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION));
          ASSERT_TRUE(transform) << step;
          cmsDoTransform(transform.get(), want.data(), want.data(), 1);
        }
        const uint16_t* got = bitmap_pixel(destination, x, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "patch " << i << " ch " << c;
      }
      // The profiles were opened in this context and must be closed before it is deleted.
      profiles.clear();
      cmsDeleteContext(context);
    }
    EXPECT_EQ(images[0], images[1]);
  }
}

TEST_F(BatchRenderTest, RgbAndMonochromeOrdersFailWithoutAnInputTransformUntilOneIsBuilt) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  const auto chart = patch_chart({{100, 150, 200}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  // Both pairs use black and white type 3; the sharpening type alone decides whether the Lab part
  // is added.
  for (const auto& [sharpenType, pipeline] :
       {std::pair{0, PipelineKind::InternalRGB}, std::pair{2, PipelineKind::InternalRGBLab}}) {
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    settings.setBWType(3);
    settings.setSharpenType(sharpenType);
    auto p = batch(document, settings);
    auto job = std::make_shared<FakeJob>();
    p->setProcessingJob(job);
    // Without the internal RGB profile the way in cannot be built: the preparation says
    // nothing, the render fails.
    IccProfileHandle internal = std::move(services_->internal);
    // The preparation succeeds in spite of the absent profile and still chooses the pipeline. The
    // error appears only when the render needs the transform.
    ASSERT_EQ(p->processImagePrep(true), 0);
    EXPECT_EQ(p->pipelineType(), pipeline);
    const QVBitmap source = p->sourceBitmap();
    std::vector<uint16_t> out(source.width * source.height * 3);
    const QVBitmap destination = rgb48Bitmap(out.data(), source.width, source.height);
    EXPECT_EQ(p->processImage(source, destination, true, false), -1);
    // Reading the last status of an empty list would be undefined, so the test stops here if
    // nothing was reported.
    ASSERT_FALSE(job->statuses.empty());
    EXPECT_EQ(job->statuses.back().text, "Input color matching failed (Error -1).");
    EXPECT_TRUE(job->statuses.back().isError);

    // The profile goes back before the second preparation, which is what builds the missing
    // transform. The next pass of the loop needs it as well, because the services are shared.
    services_->internal = std::move(internal);
    ASSERT_EQ(p->processImagePrep(true), 0);
    EXPECT_EQ(p->processImage(source, destination, true, false), 0);
    EXPECT_GT(out[0], 1000);
    EXPECT_NEAR(out[0], out[2], 2);  // grey lightness
  }
}

TEST_F(BatchRenderTest, ColourOrdersReportTheirProgress) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  const auto chart = patch_chart({{100, 150, 200}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  // All orders begin with these two statuses, so the cases list only what comes after them.
  const JobStatus core{"Core processing...", 12, false}, matching{"Color matching...", 36, false};
  struct Case {
    int32_t bwType, vibrance, sharpenType;
    std::vector<JobStatus> statuses;
  };
  // The number rises throughout each sequence, for example 12, 36, 42, 82 and 86 in the last case.
  // An order with more steps reports more statuses, not larger jumps back and forth.
  const Case cases[] = {
      {0, 0, 0, {core, matching, {"Color matching...", 50, false}}},
      {3,
       0,
       0,
       {core, matching, {"Converting to B&W...", 56, false}, {"Color matching...", 80, false}}},
      {0, 0, 2, {core, matching, {"Color matching...", 80, false}}},
      {3,
       30,
       2,
       {core,
        matching,
        {"Converting to monochrome...", 42, false},
        {"Color matching...", 82, false},
        {"Color matching...", 86, false}}},
  };
  for (const Case& order : cases) {
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    settings.setBWType(order.bwType);
    settings.setVibrance(order.vibrance);
    settings.setSharpenType(order.sharpenType);
    auto p = batch(document, settings);
    auto job = std::make_shared<FakeJob>();
    p->setProcessingJob(job);
    ASSERT_EQ(p->processImagePrep(true), 0);
    // Drops what the preparation reported, so that the comparison covers the render alone.
    job->statuses.clear();
    std::vector<uint16_t> out;
    ASSERT_EQ(render_source(*p, out), 0);
    // The whole list is compared, so an additional, missing or misplaced status fails as well as a
    // wrong number.
    EXPECT_EQ(job->statuses, order.statuses)
        << "pipeline " << static_cast<int32_t>(p->pipelineType());
  }
}

TEST_F(BatchRenderTest, HotDeadFilterCleansTheSensorPlaneBeforeDemosaicing) {
  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  auto chart = patch_chart({{60, 60, 60}});
  // Index of the first sample of the pixel at column 12, row 12, with three samples per pixel. All
  // three are raised to 255, so the site is bright whichever colour the mosaic takes from it.
  const size_t hot = (static_cast<size_t>(12) * chart.width + 12) * 3;  // a red site
  chart.samples[hot] = chart.samples[hot + 1] = chart.samples[hot + 2] = 255;
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  uint16_t centre[2] = {0, 0}, flat = 0;
  for (int filtered = 0; filtered < 2; ++filtered) {
    auto document = std::make_shared<BatchFileDocument>(file.path());
    QVSettings settings;
    if (filtered == 1) {
      settings.setNoiseReductionType(1);
      settings.setNoiseReductionHotThreshold(3);
      settings.setNoiseReductionDeadThreshold(7);
    }
    auto p = batch(document, settings);
    ASSERT_EQ(p->processImagePrep(true), 0);
    EXPECT_EQ(p->parameters().noiseReduction.nrHotDeadFilterEnabled, filtered == 1);
    const QVBitmap source = p->sourceBitmap();
    const _QVImageInfo& info = p->imageDocumentInfo();
    // The site is given in chart coordinates, so the trims are subtracted to find the same pixel
    // in the bitmap.
    const auto x = static_cast<uint64_t>(12 - info.geometry.left_trim);
    const auto y = static_cast<uint64_t>(12 - info.geometry.top_trim);
    centre[filtered] = bitmap_pixel(source, x, y)[0];
    // Four pixels away in both directions lies a site of the same mosaic colour on the flat patch.
    // The value is overwritten in each pass, so both checks below use the one from the filtered
    // run.
    flat = bitmap_pixel(source, x + 4, y + 4)[0];
  }
  // Without the filter the bright site must survive demosaicing; otherwise the second check would
  // pass even if the filter did nothing.
  EXPECT_GT(centre[0], flat + 1000);
  EXPECT_NEAR(centre[1], flat, 2);
}

TEST_F(BatchRenderTest, TrimsThatLeaveNoImageFailTheInterpolation) {
  test_support::SyntheticDngOptions options;
  const auto chart = patch_chart({{100, 100, 100}});
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  auto document = std::make_shared<BatchFileDocument>(file.path());
  // A left trim as wide as the whole image leaves no columns. It is set on the opened document, so
  // the file itself remains valid and the preparation has to notice the problem.
  document->record.geometry.left_trim = document->record.geometry.width;  // nothing left
  QVSettings settings;
  auto job = std::make_shared<FakeJob>();
  auto p = batch(document, settings);
  // Attached before the preparation, because the error is reported while that runs.
  p->setProcessingJob(job);
  // The preparation returns its own status for unusable input, distinct from the -9999 of a
  // cancellation, and the message shown to the user carries the number 1000.
  EXPECT_EQ(p->processImagePrep(true), kStatusUnusableInput);
  ASSERT_FALSE(job->statuses.empty());
  EXPECT_EQ(job->statuses.back().text, "Interpolation of image failed (Error 1000).");
  EXPECT_TRUE(job->statuses.back().isError);
}

}  // namespace
}  // namespace engine_test
