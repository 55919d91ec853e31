// Grey neutrality of the batch render: a kit-made grey ramp at the colour chart sample's levels,
// and the sample's own grey row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/colorchart_greys.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace engine_test {
namespace {

// Takes linear light from 0 to 1 and returns the encoded value on the same scale. The ramp test
// uses it to make its chart, and patch_mean uses it to undo srgb_to_linear after averaging.
double srgb_encode(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Picks how patch_mean averages: camera codes are averaged as stored, srgb codes are linearised
// first.
enum class Samples { camera, srgb };

// The mean colour of a square around a point, in 16-bit codes. An sRGB image is averaged in
// linear light (noise would bias a mean of encoded values) and the mean encoded again.
std::array<double, 3> patch_mean(const QVBitmap& image, uint64_t cx, uint64_t cy, uint64_t radius,
                                 Samples samples) {
  const bool srgb = samples == Samples::srgb;
  std::array<double, 3> sum{0, 0, 0};
  // The bounds are half-open, so the square has 2 * radius pixels a side; radius 4 gives 64
  // pixels, the 4 * radius * radius divided by below. The coordinates are unsigned and unchecked:
  // cx and cy must be at least radius, or the start wraps round.
  for (uint64_t y = cy - radius; y < cy + radius; ++y)
    for (uint64_t x = cx - radius; x < cx + radius; ++x)
      for (int c = 0; c < 3; ++c) {
        const double v = bitmap_pixel(image, x, y)[c];
        sum[c] += srgb ? test_support::srgb_to_linear(v / 65535) : v;
      }
  for (double& v : sum) {
    v /= double(4 * radius * radius);
    if (srgb) v = srgb_encode(v) * 65535;
  }
  return sum;
}

// Largest over smallest channel: 1 for a neutral grey.
double tint(const std::array<double, 3>& rgb) {
  // The ratio ignores brightness, so dark and bright greys can share a limit. A single zero
  // channel gives infinity and three zeros give NaN; both fail an upper-bound check.
  return std::max({rgb[0], rgb[1], rgb[2]}) / std::min({rgb[0], rgb[1], rgb[2]});
}

std::string describe(const char* name, const std::array<double, 3>& rgb) {
  return std::string(name) + ": " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
         std::to_string(rgb[2]);
}

// Custom multipliers that make a black-subtracted camera value neutral.
void balance_on(QVSettings& settings, const std::array<double, 3>& camera) {
  // Green is the fixed point and the other channels are scaled up or down to it: camera {500,
  // 1000, 400} gives multipliers 2, 1 and 2.5. Red and blue must not be zero.
  settings.setWhiteBalanceType(3);
  settings.setWBRedMultiplier(static_cast<float>(camera[1] / camera[0]));
  settings.setWBGreenMultiplier(1.0f);
  settings.setWBBlueMultiplier(static_cast<float>(camera[1] / camera[2]));
}

void write_ppm(const std::filesystem::path& path, const QVBitmap& image) {
  // Binary mode keeps sample bytes that equal a newline from being translated on Windows.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n65535\n";
  const auto* samples = static_cast<const uint16_t*>(image.data);
  for (uint64_t i = 0; i < image.width * image.height * 3; ++i) {
    // A PPM with a maximum above 255 stores the high byte first, so 0x1234 is written as 0x12,
    // 0x34 whatever the byte order of the machine.
    const char bytes[2] = {static_cast<char>(samples[i] >> 8),
                           static_cast<char>(samples[i] & 0xFF)};
    out.write(bytes, 2);
  }
}

class GreyNeutralityTest : public ProcessorTest {
 protected:
  // The output profile has to be sRGB because patch_mean decodes the render with the sRGB curve.
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  // A batch processor on the document, prepared with the settings.
  std::shared_ptr<QVImageProcessor> prepared(std::shared_ptr<FileDocument> document,
                                             const QVSettings& settings) {
    auto p = processor(ProcessorMode::Batch, false);
    p->setImageDocument(std::move(document));
    p->setSettings(&settings);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the caller carries on after a failure.
    EXPECT_EQ(p->processImagePrep(true), 0);
    return p;
  }

  // Renders what the processor has prepared into out_.
  QVBitmap render(QVImageProcessor& p) {
    const QVBitmap source = p.sourceBitmap();
    // The destination has the source's size. Each call refills this one buffer, so a bitmap
    // returned earlier must be measured before the next render.
    out_.assign(source.width * source.height * 3, 0);
    const QVBitmap destination = rgb48Bitmap(out_.data(), source.width, source.height);
    EXPECT_EQ(p.processImage(source, destination, true, true), 0);
    // Neutrality is only meaningful here if the whole chain ran with no stage left out.
    EXPECT_EQ(p.pipelineType(), PipelineKind::WholeChain);
    EXPECT_TRUE(p.skippedStages().empty());
    return destination;
  }

  std::vector<uint16_t> out_;
};

TEST_F(GreyNeutralityTest, KitMadeGreyRampAtTheSampleLevelsStaysNeutral) {
  // The sample's levels: 14-bit samples, black 2056, white 15000, greys from 60 % down to 2 %
  // of that range (the sample's lie between 2 % and 9 %), its warm light and its camera matrix.
  constexpr int kPatch = 24;
  // Kept in descending order, because the loop over the patches expects each one to render darker
  // than the last.
  const double levels[] = {0.6, 0.2, 0.09, 0.036, 0.019};
  test_support::RgbImage chart;
  chart.max_value = 65535;
  chart.width = kPatch * static_cast<int>(std::size(levels));
  chart.height = kPatch;
  chart.samples.resize(static_cast<size_t>(chart.width) * chart.height * 3);
  for (size_t i = 0; i < chart.samples.size(); ++i) {
    // i / 3 is the pixel, the remainder by width its column, and the division by kPatch its patch.
    // Sample 450 is pixel 150, column 30, patch 1, level 0.2. A pixel's three samples share a
    // level, which makes it grey.
    const double linear = levels[(i / 3) % static_cast<size_t>(chart.width) / kPatch];
    chart.samples[i] = static_cast<uint16_t>(std::lround(srgb_encode(linear) * 65535));
  }
  for (auto layout : {test_support::CfaLayout::rggb, test_support::CfaLayout::gbrg}) {
    SCOPED_TRACE(static_cast<int>(layout));
    test_support::SyntheticDngOptions options;
    options.layout = layout;
    options.black = 2056;
    options.white = 15000;
    options.neutral = {0.68, 1.0, 0.44};
    options.color_matrix = {0.6461, -0.1164, -0.0857, -0.3825, 1.1597,
                            0.2534, -0.0416, 0.154,   0.6039};
    test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
    auto document = std::make_shared<FileDocument>(file.path());
    ASSERT_EQ(document->status, 0);
    QVSettings settings;  // as shot: the file's neutral
    auto p = prepared(document, settings);
    const QVBitmap destination = render(*p);
    const _QVImageInfo& info = p->imageDocumentInfo();
    // The render starts after the trimmed border, so chart positions move by the trim: with a left
    // trim of 8, the centre of patch 1 is 24 + 12 - 8 = 28. Radius 4 reads 8 of the 24 pixels,
    // away from the patch edges.
    const auto y = static_cast<uint64_t>(kPatch / 2 - info.geometry.top_trim);
    // One above the largest 16-bit code, so the first patch passes the comparison.
    double brighter = 65536;
    for (size_t i = 0; i < std::size(levels); ++i) {
      const auto x = static_cast<uint64_t>(static_cast<int>(i) * kPatch + kPatch / 2 -
                                           info.geometry.left_trim);
      const auto rgb = patch_mean(destination, x, y, 4, Samples::srgb);
      const std::string values = describe(std::to_string(levels[i]).c_str(), rgb);
      // A black level a few units off tints the darkest grey by several percent.
      EXPECT_LE(tint(rgb), 1.005) << values;
      EXPECT_LT(rgb[1], brighter) << values;
      brighter = rgb[1];
    }
  }
}

using test_support::ChartGrey;
using test_support::kChartGreyRadius;
using test_support::kChartGreyRow;
using test_support::kChartGreys;
using test_support::kChartReferenceGrey;

class ColorChartTest : public GreyNeutralityTest {
 protected:
  void SetUp() override {
    // Runs first so that the sRGB output profile is in place before prepared() makes the
    // processor.
    GreyNeutralityTest::SetUp();
    OR_REQUIRE_SAMPLE(path, "colorchart.dng");
    document_ = std::make_shared<FileDocument>(path);
    ASSERT_EQ(document_->status, 0);
    processor_ = prepared(document_, settings_);
    const QVBitmap source = processor_->sourceBitmap();
    // patch_mean does no bounds checks, so the size is asserted before the greys are read at their
    // fixed positions.
    ASSERT_GE(source.width, 1300u);
    ASSERT_GE(source.height, 1000u);
    for (const ChartGrey& grey : kChartGreys) {
      std::array<double, 3> value =
          patch_mean(source, grey.column, kChartGreyRow, kChartGreyRadius, Samples::camera);
      // Channel ratios only hold once black is removed: with black 2056, codes 2556 and 3056 are
      // really 500 and 1000, a ratio of 2 and not 1.2.
      for (double& v : value) v -= processor_->parameters().black;
      camera_.push_back(value);
    }
  }

  // Reuses the processor from SetUp, so the changed settings must be handed over and prepared
  // again before rendering.
  QVBitmap render_balanced_on(const std::array<double, 3>& camera) {
    balance_on(settings_, camera);
    processor_->setSettings(&settings_);
    EXPECT_EQ(processor_->processImagePrep(true), 0);
    return render(*processor_);
  }

  std::shared_ptr<FileDocument> document_;
  QVSettings settings_;
  std::shared_ptr<QVImageProcessor> processor_;
  // In the order of kChartGreys, so one index serves both.
  std::vector<std::array<double, 3>> camera_;  // black-subtracted means of each grey
};

TEST_F(ColorChartTest, EachGreyIsNeutralWhenBalancedOnItself) {
  for (size_t i = 0; i < std::size(kChartGreys); ++i) {
    const auto rgb = patch_mean(render_balanced_on(camera_[i]), kChartGreys[i].column,
                                kChartGreyRow, kChartGreyRadius, Samples::srgb);
    // A patch crushed to near black could have equal channels and pass the tint check without
    // showing anything.
    EXPECT_GT(std::min({rgb[0], rgb[1], rgb[2]}), 1000.0) << describe(kChartGreys[i].name, rgb);
    EXPECT_LE(tint(rgb), 1.002) << describe(kChartGreys[i].name, rgb);
  }
}

TEST_F(ColorChartTest, BalancedOnTheMiddleGreyTheRenderAddsNoTintOfItsOwn) {
  const std::array<double, 3>& reference = camera_[kChartReferenceGrey];
  const QVBitmap destination = render_balanced_on(reference);
  const auto folder = std::filesystem::current_path() / "render_output";
  std::filesystem::create_directories(folder);
  write_ppm(folder / "colorchart.ppm", destination);

  double brighter = 65536;
  for (size_t i = 0; i < std::size(kChartGreys); ++i) {
    std::array<double, 3> balanced;
    // The tint the grey keeps in the camera data under this balance, which the render may pass on.
    // With reference {500, 1000, 400}, a grey of {260, 500, 200} becomes {0.52, 0.5, 0.5}, tint
    // 1.04, so its limit below is 1.04 instead of 1.02.
    for (int c = 0; c < 3; ++c) balanced[c] = camera_[i][c] / reference[c];
    const auto rgb = patch_mean(destination, kChartGreys[i].column, kChartGreyRow, kChartGreyRadius,
                                Samples::srgb);
    const std::string values = describe(kChartGreys[i].name, rgb);
    EXPECT_LT(rgb[1], brighter) << values;
    brighter = rgb[1];
    EXPECT_LE(tint(rgb), std::max(1.02, tint(balanced))) << values;
    // Greys marked neutral in the camera get the fixed limit, even if their measured tint would
    // have loosened the one above.
    if (kChartGreys[i].neutralInCamera) {
      EXPECT_LE(tint(rgb), 1.02) << values;
    }
  }
}

}  // namespace
}  // namespace engine_test
