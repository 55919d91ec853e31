// A DNG's positive BaselineExposure brightens the picture without blowing out what its raw
// data hold: a bright sky gradient keeps its steps instead of turning white.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/dng_camera_color.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

constexpr uint16_t kOutputWhite = 65535;

// Clouds in a hazy sky, from a light grey-blue to the raw's white, in steps of a patch:
// sRGB-encoded 8-bit values.
std::vector<std::array<uint16_t, 3>> sky() {
  std::vector<std::array<uint16_t, 3>> steps;
  for (int v = 150; v <= 255; v += 15)
    steps.push_back({uint16_t(v * 9 / 10), uint16_t(v * 19 / 20), uint16_t(v)});
  return steps;
}

class BaselineExposureTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  // The developed centre of every step (sRGB, 16 bits) of a DNG with the given exposure.
  std::vector<std::array<uint16_t, 3>> develop(double baseline_exposure) {
    test_support::SyntheticDngOptions options;
    options.black = 256;
    options.white = 4095;
    options.baseline_exposure = baseline_exposure;
    const test_support::TempFile file(
        test_support::write_synthetic_dng(patch_chart(sky()), options), ".dng");
    auto document = std::make_shared<FileDocument>(file.path());
    EXPECT_EQ(document->status, 0);
    document->colorSpec = QVDNGColorSpec::initWithDNGImageData(document->record.dng.dng_img_data,
                                                               document->record.samples_per_pixel,
                                                               document->record.bits_per_sample);
    settings_.scalars().srcProfileType = kInputDocumentColorSpec;
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings_);
    EXPECT_EQ(p->processImagePrep(true), 0);
    std::vector<uint16_t> out;
    EXPECT_EQ(render_source(*p, out), 0);
    const uint64_t width = p->sourceBitmap().width;
    std::vector<std::array<uint16_t, 3>> centres;
    for (size_t i = 0; i < sky().size(); ++i) {
      const uint16_t* px =
          out.data() + ((kChartPatch / 2) * width + i * kChartPatch + kChartPatch / 2) * 3;
      centres.push_back({px[0], px[1], px[2]});
    }
    return centres;
  }

  QVSettings settings_;
};

// With the exposure as a plain gain (x4 here) every step would be white. Red and green keep
// every step below white; blue, the sky's strongest channel, reaches white only in the two
// brightest steps, as without the exposure it does in the brightest.
TEST_F(BaselineExposureTest, BrightSkyKeepsItsGradient) {
  const auto plain = develop(0);
  const auto exposed = develop(2);
  constexpr size_t kBlue = 2;
  for (size_t i = 0; i < exposed.size(); ++i) {
    EXPECT_GT(exposed[i][1], plain[i][1]) << "step " << i;
    for (size_t c = 0; c < kBlue; ++c) {
      EXPECT_LT(exposed[i][c], kOutputWhite) << "step " << i << " channel " << c;
      if (i > 0) {
        EXPECT_GT(exposed[i][c], exposed[i - 1][c] + 257) << "step " << i << " " << c;
      }
    }
    if (i + 2 < exposed.size()) {
      EXPECT_LT(exposed[i][kBlue], kOutputWhite) << "step " << i;
      if (i > 0) {
        EXPECT_GT(exposed[i][kBlue], exposed[i - 1][kBlue] + 257) << "step " << i;
      }
    }
  }
}

}  // namespace
}  // namespace engine_test
