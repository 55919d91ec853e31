// The demosaic driver's last steps on kit-made DNGs: opcode list 3 on the demosaiced image and
// the resize to the size the pixels' aspect asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/icc/icc_profile.h"
#include "platform/imaging/planar_scale.h"
#include "platform/imaging/sample_rounding.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

const std::vector<std::array<uint16_t, 3>> kDriverPatches = {
    {60, 60, 60}, {200, 200, 200}, {150, 100, 90}, {90, 140, 100}, {80, 90, 150}};

constexpr uint32_t kMapPolynomial = 8;
constexpr uint32_t kOpcodeVersion = 0x01030000;
constexpr uint32_t kUnknownOpcode = 200;  // not optional: the toolkit refuses the list
constexpr uint32_t kWholeImage = 100000;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put64(std::vector<uint8_t>& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// One MapPolynomial over the whole of `plane`: value -> c0 + c1 value (normalised values).
std::vector<uint8_t> map_polynomial_list(uint32_t plane, double c0, double c1) {
  std::vector<uint8_t> list;
  put32(list, 1);  // opcodes
  put32(list, kMapPolynomial);
  put32(list, kOpcodeVersion);
  put32(list, 0);  // flags
  put32(list, 36 + 2 * 8);
  for (uint32_t v : {0u, 0u, kWholeImage, kWholeImage, plane, 1u, 1u, 1u, 1u}) put32(list, v);
  put64(list, c0);
  put64(list, c1);
  return list;
}

bool skipped(const QVImageProcessor& p, SkippedStage stage) {
  const SkippedStages stages = p.skippedStages();
  return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

class DemosaicDriverTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  // A batch processor prepared on `chart` (by default the patch chart) written with `options`.
  std::shared_ptr<QVImageProcessor> prepared(
      const test_support::SyntheticDngOptions& options,
      const test_support::RgbImage& chart = patch_chart(kDriverPatches)) {
    files_.push_back(std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(chart, options), ".dng"));
    auto document = std::make_shared<FileDocument>(files_.back()->path());
    EXPECT_EQ(document->status, 0);
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings_);
    EXPECT_EQ(p->processImagePrep(true), 0);
    return p;
  }

  // The demosaiced source at the centre of each patch, found at `scale` of the positions of the
  // image without resize.
  static std::vector<std::array<uint16_t, 3>> patch_centres(const QVImageProcessor& p,
                                                            std::array<double, 2> scale) {
    const QVBitmap& source = p.sourceBitmap();
    const _QVImageInfo& info = p.imageDocumentInfo();
    std::vector<std::array<uint16_t, 3>> centres;
    const double y = kChartPatch / 2.0 - info.geometry.top_trim;
    for (size_t i = 0; i < kDriverPatches.size(); ++i) {
      const double x = double(i) * kChartPatch + kChartPatch / 2.0 - info.geometry.left_trim;
      const auto sx = static_cast<uint64_t>(std::lround(x * scale[0]));
      const auto sy = static_cast<uint64_t>(std::lround(y * scale[1]));
      const auto* px = static_cast<const uint16_t*>(source.data) + (sy * source.width + sx) * 3;
      centres.push_back({px[0], px[1], px[2]});
    }
    return centres;
  }

  QVSettings settings_;
  std::vector<std::unique_ptr<test_support::TempFile>> files_;
};

TEST_F(DemosaicDriverTest, OpcodeList3WorksOnTheDemosaicedImage) {
  const auto plain = prepared({});
  test_support::SyntheticDngOptions options;
  options.opcode_list3 = map_polynomial_list(0, 0.0, 0.5);  // halves red
  const auto mapped = prepared(options);
  EXPECT_TRUE(mapped->skippedStages().empty());
  EXPECT_EQ(mapped->sourceBitmap().width, plain->sourceBitmap().width);
  const auto before = patch_centres(*plain, {1, 1});
  const auto after = patch_centres(*mapped, {1, 1});
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i][0], before[i][0] / 2.0, 1.0) << "patch " << i;
    EXPECT_EQ(after[i][1], before[i][1]) << "patch " << i;
    EXPECT_EQ(after[i][2], before[i][2]) << "patch " << i;
  }
}

// A full-colour image is demosaiced again from its load buffer, so the list must not have
// changed that buffer: a second demosaic gives the first one's image, not red quartered.
TEST_F(DemosaicDriverTest, OpcodeList3AppliesOnceToALinearRawImageDemosaicedAgain) {
  test_support::SyntheticDngOptions options;
  options.linear_raw = true;
  const auto plain = prepared(options);
  options.opcode_list3 = map_polynomial_list(0, 0.0, 0.5);  // halves red
  const auto mapped = prepared(options);
  ASSERT_TRUE(mapped->imageDocumentInfo().dng.is_dng_full_image);
  const auto first = patch_centres(*mapped, {1, 1});
  const auto before = patch_centres(*plain, {1, 1});
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_NEAR(first[i][0], before[i][0] / 2.0, 1.0) << "patch " << i;
  settings_.setDemosaicType(settings_.demosaicType() + 1);
  mapped->setSettings(&settings_);
  ASSERT_EQ(mapped->processImagePrep(true), 0);
  EXPECT_EQ(patch_centres(*mapped, {1, 1}), first);
}

TEST_F(DemosaicDriverTest, OpcodeList3TheToolkitRejectsIsReportedAsSkipped) {
  const auto plain = prepared({});
  test_support::SyntheticDngOptions options;
  options.opcode_list3.clear();
  for (uint32_t v : {1u, kUnknownOpcode, kOpcodeVersion, 0u, 0u}) put32(options.opcode_list3, v);
  const auto p = prepared(options);
  EXPECT_TRUE(skipped(*p, SkippedStage::DngOpcodeList3));
  EXPECT_EQ(patch_centres(*p, {1, 1}), patch_centres(*plain, {1, 1}));
}

TEST_F(DemosaicDriverTest, NonSquarePixelsAreResampledToTheirAspect) {
  const auto plain = prepared({});
  const auto before = patch_centres(*plain, {1, 1});
  const uint64_t width = plain->sourceBitmap().width, height = plain->sourceBitmap().height;
  for (const std::array<double, 2> scale :
       {std::array<double, 2>{2, 1}, {1, 1.5}, {0.5, 1}, {1.25, 0.75}}) {
    SCOPED_TRACE(testing::Message() << scale[0] << " x " << scale[1]);
    test_support::SyntheticDngOptions options;
    options.default_scale = scale;
    const auto p = prepared(options);
    EXPECT_TRUE(p->skippedStages().empty());
    EXPECT_EQ(p->sourceBitmap().width, static_cast<uint64_t>(double(width) * scale[0] + 0.5));
    EXPECT_EQ(p->sourceBitmap().height, static_cast<uint64_t>(double(height) * scale[1] + 0.5));
    // Flat patches stay flat and keep their colour.
    const auto after = patch_centres(*p, scale);
    for (size_t i = 0; i < before.size(); ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[i][c], before[i][c], 2) << i << " " << c;
  }
}

// Rows of a chart that all differ: a band copied from the wrong rows shows.
test_support::RgbImage row_ramp_chart() {
  test_support::RgbImage chart{40, 64, 255, {}};
  for (int y = 0; y < chart.height; ++y)
    for (int x = 0; x < chart.width; ++x)
      for (int c = 0; c < 3; ++c)
        chart.samples.push_back(static_cast<uint16_t>((y * 3 + x + c * 50) % 256));
  return chart;
}

// A mosaic demosaiced and resampled, and a full-colour image copied out of its load buffer.
TEST_F(DemosaicDriverTest, SameSourceImageOnOneAndEightThreads) {
  test_support::SyntheticDngOptions resampled;
  resampled.default_scale = {1.5, 1};
  resampled.opcode_list3 = map_polynomial_list(2, 0.1, 0.8);
  test_support::SyntheticDngOptions full_colour;
  full_colour.linear_raw = true;
  for (const test_support::SyntheticDngOptions& options : {resampled, full_colour}) {
    SCOPED_TRACE(options.linear_raw ? "full colour" : "resampled mosaic");
    std::vector<uint16_t> images[2];
    for (int index : {0, 1}) {
      dispatch::ScopedCpuCount count(index == 0 ? 1 : 8);
      const auto p = options.linear_raw ? prepared(options, row_ramp_chart()) : prepared(options);
      const QVBitmap& source = p->sourceBitmap();
      const auto* data = static_cast<const uint16_t*>(source.data);
      images[index].assign(data, data + source.width * source.height * 3);
      if (options.linear_raw) {
        // Nothing changes a full-colour image without opcodes or a resize: the copy is exact.
        const uint16_t* loaded = p->imageDocumentInfo().img_pix;
        ASSERT_NE(loaded, data);
        EXPECT_TRUE(std::equal(images[index].begin(), images[index].end(), loaded));
      }
    }
    EXPECT_FALSE(images[0].empty());
    EXPECT_EQ(images[0], images[1]);
  }
}

// Each channel of the stretched image is the channel of the demosaiced one scaled with the
// high-quality kernel as a float plane and rounded, to the sample.
TEST_F(DemosaicDriverTest, StretchedImageIsEachChannelScaledAndRounded) {
  const auto plain = prepared({});
  const QVBitmap& source = plain->sourceBitmap();
  const auto width = static_cast<int64_t>(source.width);
  const auto height = static_cast<int64_t>(source.height);
  test_support::SyntheticDngOptions options;
  options.default_scale = {1.5, 0.75};
  const auto p = prepared(options);
  const QVBitmap& stretched = p->sourceBitmap();
  const auto out_width = static_cast<int64_t>(stretched.width);
  const auto out_height = static_cast<int64_t>(stretched.height);
  ASSERT_NE(out_width, width);
  ASSERT_NE(out_height, height);
  const auto* before = static_cast<const uint16_t*>(source.data);
  const auto* after = static_cast<const uint16_t*>(stretched.data);
  std::vector<float> in(static_cast<size_t>(width * height));
  std::vector<float> out(static_cast<size_t>(out_width * out_height));
  int64_t differing = 0;
  for (size_t c = 0; c < 3; ++c) {
    for (size_t i = 0; i < in.size(); ++i) in[i] = before[i * 3 + c];
    ASSERT_EQ(scale_planarf({in.data(), height, width, width * 4},
                            {out.data(), out_height, out_width, out_width * 4}, true),
              0);
    for (size_t i = 0; i < out.size(); ++i)
      differing += after[i * 3 + c] != rounded_sample(out[i], 65535.0f);
  }
  EXPECT_EQ(differing, 0);
}

// The Nikon D1X's rows are doubled by resampling and then smoothed with its own kernel, the
// same on one and eight threads; the E-M5 Mark II and III keep their decoded size whatever
// their pixels' aspect says.
TEST_F(DemosaicDriverTest, ModelsWithARouteOfTheirOwn) {
  test_support::SyntheticDngOptions options;
  options.model = "D1X";
  const auto square = prepared(options);
  const QVBitmap& source = square->sourceBitmap();
  const int64_t width = static_cast<int64_t>(source.width);
  const int64_t height = static_cast<int64_t>(source.height);
  // Each channel resampled to twice the rows, then (1 2 1) x (1 2 1) / 32 with 0.625 at the
  // centre, edges repeated.
  std::vector<uint16_t> expected(static_cast<size_t>(width * height * 2 * 3));
  std::vector<float> in(static_cast<size_t>(width * height)), out(in.size() * 2);
  const float kernel[3][3] = {
      {0.03125f, 0.0625f, 0.03125f}, {0.0625f, 0.625f, 0.0625f}, {0.03125f, 0.0625f, 0.03125f}};
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < in.size(); ++i)
      in[i] = static_cast<const uint16_t*>(source.data)[i * 3 + static_cast<size_t>(c)];
    ASSERT_EQ(scale_planarf({in.data(), height, width, width * 4},
                            {out.data(), 2 * height, width, width * 4}, false),
              0);
    for (int64_t y = 0; y < 2 * height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        float sum = 0;
        for (int j = 0; j < 3; ++j) {
          const int64_t yy = std::clamp<int64_t>(y + j - 1, 0, 2 * height - 1);
          for (int i = 0; i < 3; ++i) {
            const int64_t xx = std::clamp<int64_t>(x + i - 1, 0, width - 1);
            sum += kernel[j][i] * out[static_cast<size_t>(yy * width + xx)];
          }
        }
        expected[static_cast<size_t>((y * width + x) * 3 + c)] =
            static_cast<uint16_t>(std::nearbyint(std::clamp(sum, 0.0f, 65535.0f)));
      }
    }
  }
  options.default_scale = {1, 2};
  std::vector<uint16_t> doubled[2];
  for (const int index : {0, 1}) {
    dispatch::ScopedCpuCount count(index == 0 ? 1 : 8);
    const auto p = prepared(options);
    EXPECT_TRUE(p->skippedStages().empty());
    ASSERT_EQ(p->sourceBitmap().width, source.width);
    ASSERT_EQ(p->sourceBitmap().height, 2 * source.height);
    const auto* data = static_cast<const uint16_t*>(p->sourceBitmap().data);
    doubled[index].assign(data, data + expected.size());
  }
  EXPECT_EQ(doubled[0], doubled[1]);
  int largest = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    largest = std::max(largest, std::abs(int{doubled[0][i]} - int{expected[i]}));
  EXPECT_LE(largest, 1);

  options.model = "E-M5MarkII";
  options.default_scale = {2, 1};
  const auto kept = prepared(options);
  EXPECT_TRUE(kept->skippedStages().empty());
  EXPECT_EQ(kept->sourceBitmap().width, source.width);
  EXPECT_EQ(kept->sourceBitmap().height, source.height);
}

}  // namespace
}  // namespace engine_test
