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
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

constexpr int32_t kDocumentColorSpec = 17;
constexpr uint16_t kOutputWhite = 65535;

// A sky from a light blue to the raw's white, in steps of a patch: sRGB-encoded 8-bit values.
std::vector<std::array<uint16_t, 3>> sky() {
  std::vector<std::array<uint16_t, 3>> steps;
  for (int v = 150; v <= 255; v += 15)
    steps.push_back({uint16_t(v * 3 / 4), uint16_t(v * 17 / 20), uint16_t(v)});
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
    document->colorSpec = QVDNGColorSpec::initWithDNGImageData(document->record.dng_img_data,
                                                               document->record.samples_per_pixel,
                                                               document->record.bits_per_sample);
    settings_.scalars().srcProfileType = kDocumentColorSpec;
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

TEST_F(BaselineExposureTest, BrightSkyKeepsItsGradient) {
  const auto plain = develop(0);
  const auto exposed = develop(2);
  for (size_t i = 0; i < exposed.size(); ++i) {
    // Brighter than without the camera's exposure, and below white but for the raw's white.
    EXPECT_GT(exposed[i][1], plain[i][1]) << "step " << i;
    if (i + 1 < exposed.size()) {
      for (int c = 0; c < 3; ++c) EXPECT_LT(exposed[i][size_t(c)], kOutputWhite) << "step " << i;
    }
    // Every step stays brighter than the one before it, in every channel.
    if (i > 0) {
      for (int c = 0; c < 3; ++c)
        EXPECT_GT(exposed[i][size_t(c)], exposed[i - 1][size_t(c)] + 257) << "step " << i;
    }
  }
}

}  // namespace
}  // namespace engine_test
