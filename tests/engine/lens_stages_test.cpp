// The lens corrections of the preparation on kit-made DNGs: the camera's chromatic aberration
// corrected without its distortion, no automatic measurement on a monochrome image, and lens
// changes that start again from the demosaiced image without demosaicing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

constexpr int kChartWidth = 240, kChartHeight = 96;
// Red is drawn 3 % larger than green about the chart's centre, blue 3 % smaller: two to three
// pixels at the edges measured, more than the mosaic's sampling hides.
constexpr double kRedScale = 1.03, kBlueScale = 0.97;
// Dark and light bars 16 pixels wide.
constexpr int kBar = 16;
constexpr uint32_t kWarpRectilinear = 1;

// Bars of the scene at x (pixels from the left edge), dark on even bars.
double bars(double x) { return static_cast<int>(std::floor(x / kBar)) % 2 == 0 ? 30.0 : 220.0; }

// The bars with lateral chromatic aberration: each colour is the scene scaled about the
// centre by its own factor, averaged over 4 x 4 points of each pixel.
test_support::RgbImage aberrated_chart() {
  test_support::RgbImage chart;
  chart.width = kChartWidth;
  chart.height = kChartHeight;
  chart.samples.resize(static_cast<size_t>(kChartWidth) * kChartHeight * 3);
  const double cx = kChartWidth / 2.0;
  const double scales[3] = {kRedScale, 1.0, kBlueScale};
  for (int y = 0; y < kChartHeight; ++y) {
    for (int x = 0; x < kChartWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += bars(cx + (x + (i + 0.5) / 4 - cx) / scales[c]);
        chart.samples[(static_cast<size_t>(y) * kChartWidth + x) * 3 + static_cast<size_t>(c)] =
            static_cast<uint16_t>(std::lround(sum / 4));
      }
    }
  }
  return chart;
}

// WarpRectilinear for the chart: each plane's scale, the same distortion on all three.
std::vector<uint8_t> camera_warp(double distortion) {
  dng_test::OpcodeListWriter list;
  list.begin(kWarpRectilinear).put_u32(3);
  for (const double scale : {kRedScale, 1.0, kBlueScale}) {
    list.put_f64(scale).put_f64(distortion).put_f64(0).put_f64(0);
    list.put_f64(0).put_f64(0);
  }
  list.put_f64(0.5).put_f64(0.5);
  return list.bytes();
}

// Where, between two pixels, channel c of a row crosses halfway between its two sides near x.
double edge_position(const QVBitmap& image, uint64_t y, int c, uint64_t x0, uint64_t x1) {
  const uint16_t* row = static_cast<const uint16_t*>(image.data) + y * image.width * 3;
  const double low = std::min(row[x0 * 3 + c], row[x1 * 3 + c]);
  const double high = std::max(row[x0 * 3 + c], row[x1 * 3 + c]);
  const double half = (low + high) / 2;
  for (uint64_t x = x0; x < x1; ++x) {
    const double a = row[x * 3 + c], b = row[(x + 1) * 3 + c];
    if ((a - half) * (b - half) <= 0 && a != b)
      return static_cast<double>(x) + (half - a) / (b - a);
  }
  return static_cast<double>(x0);
}

// The mean distance of the red and blue edges from the green ones, over the bar edges far
// from the centre on the middle rows.
double fringe_width(const QVImageProcessor& p) {
  const QVBitmap& image = p.sourceBitmap();
  const _QVImageInfo& info = p.imageDocumentInfo();
  double total = 0;
  int count = 0;
  for (const int edge : {kBar * 2, kBar * 3, kBar * 12, kBar * 13}) {
    const auto x = static_cast<uint64_t>(edge - info.geometry.left_trim);
    for (uint64_t y = image.height / 2 - 8; y < image.height / 2 + 8; ++y) {
      const double green = edge_position(image, y, 1, x - 5, x + 5);
      total += std::abs(edge_position(image, y, 0, x - 5, x + 5) - green) +
               std::abs(edge_position(image, y, 2, x - 5, x + 5) - green);
      ++count;
    }
  }
  return total / count;
}

std::vector<uint16_t> copy_of(const QVBitmap& image) {
  const auto* data = static_cast<const uint16_t*>(image.data);
  return {data, data + image.width * image.height * 3};
}

// Counts the demosaics by the status the preparation shows for them.
int demosaics(const FakeJob& job) {
  return static_cast<int>(
      std::count_if(job.statuses.begin(), job.statuses.end(),
                    [](const JobStatus& s) { return s.text == "Interpolating image..."; }));
}

class LensStagesTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  std::shared_ptr<FileDocument> document(const test_support::SyntheticDngOptions& options,
                                         const test_support::RgbImage& chart) {
    files_.push_back(std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(chart, options), ".dng"));
    auto document = std::make_shared<FileDocument>(files_.back()->path());
    EXPECT_EQ(document->status, 0);
    return document;
  }

  std::vector<std::unique_ptr<test_support::TempFile>> files_;
};

TEST_F(LensStagesTest, CameraAberrationWithoutDistortionMovesOnlyRedAndBlue) {
  test_support::SyntheticDngOptions options;
  options.opcode_list3 = camera_warp(0.08);
  auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  auto job = std::make_shared<FakeJob>();
  p->setProcessingJob(job);
  p->setImageDocument(document(options, aberrated_chart()));
  ASSERT_TRUE(p->imageDocumentInfo().dng.dng_warp_data);

  QVSettings plain;
  p->setSettings(&plain);
  ASSERT_EQ(p->processImagePrep(true), 0);
  const std::vector<uint16_t> demosaiced = copy_of(p->sourceBitmap());
  const double before = fringe_width(*p);
  EXPECT_GT(before, 1.0);

  QVSettings tca;
  tca.setLensProfileEnabled(true);
  tca.setLensProfileType(0);
  tca.setLensProfileApplyTCA(true);
  tca.setLensProfileApplyDistortion(false);
  p->setSettings(&tca);
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_TRUE(p->skippedStages().empty());
  const double after = fringe_width(*p);
  EXPECT_LT(after, before / 2) << before;
  // Green is not moved: the distortion the data carry is left out.
  const std::vector<uint16_t> corrected = copy_of(p->sourceBitmap());
  ASSERT_EQ(corrected.size(), demosaiced.size());
  int greenMoved = 0;
  for (size_t i = 1; i < corrected.size(); i += 3)
    greenMoved = std::max(greenMoved, std::abs(corrected[i] - demosaiced[i]));
  EXPECT_LE(greenMoved, 2);

  // With the distortion as well, green moves too; the demosaic is not run again for either.
  tca.setLensProfileApplyDistortion(true);
  p->setSettings(&tca);
  ASSERT_EQ(p->processImagePrep(true), 0);
  const std::vector<uint16_t> distorted = copy_of(p->sourceBitmap());
  greenMoved = 0;
  for (size_t i = 1; i < distorted.size(); i += 3)
    greenMoved = std::max(greenMoved, std::abs(distorted[i] - demosaiced[i]));
  EXPECT_GT(greenMoved, 1000);

  // Switched off, the demosaiced image is the source again, exactly.
  p->setSettings(&plain);
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_EQ(copy_of(p->sourceBitmap()), demosaiced);
  EXPECT_EQ(demosaics(*job), 1);
}

class TcaRecordingDocument : public FileDocument {
 public:
  using FileDocument::FileDocument;
  void setAutoTCA(double, double, int32_t) override { ++stored; }
  int stored = 0;
};

// An image without colour has no lateral chromatic aberration to measure or correct.
TEST_F(LensStagesTest, AutomaticAberrationLeavesAMonochromeImageAlone) {
  test_support::SyntheticDngOptions options;
  options.monochrome = true;
  files_.push_back(std::make_unique<test_support::TempFile>(
      test_support::write_synthetic_dng(aberrated_chart(), options), ".dng"));
  auto mono = std::make_shared<TcaRecordingDocument>(files_.back()->path());
  ASSERT_EQ(mono->status, 0);
  auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  p->setImageDocument(mono);
  ASSERT_EQ(p->imageDocumentInfo().samples_per_pixel, 1);
  QVSettings plain;
  p->setSettings(&plain);
  ASSERT_EQ(p->processImagePrep(true), 0);
  const std::vector<uint16_t> demosaiced = copy_of(p->sourceBitmap());

  QVSettings automatic;
  automatic.setTCAEnabled(true);
  automatic.setTCAAutoEnabled(true);
  automatic.setTCARed(300);  // a manual part too: still nothing for a monochrome image
  p->setSettings(&automatic);
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_EQ(copy_of(p->sourceBitmap()), demosaiced);
  EXPECT_EQ(mono->stored, 0);

  // The same settings on the colour image measure it and keep the result on its document.
  files_.push_back(std::make_unique<test_support::TempFile>(
      test_support::write_synthetic_dng(aberrated_chart(), {}), ".dng"));
  auto colour = std::make_shared<TcaRecordingDocument>(files_.back()->path());
  p->setImageDocument(colour);
  p->setSettings(&automatic);
  ASSERT_EQ(p->processImagePrep(true), 0);
  EXPECT_EQ(colour->stored, 1);
}

}  // namespace
}  // namespace engine_test
