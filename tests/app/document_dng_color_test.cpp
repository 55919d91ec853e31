#include <gtest/gtest.h>

#include <stdlib.h>
#include <array>
#include <optional>

#include <cmath>

#include "app/image_document.h"
#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

constexpr std::array<double, 3> kNeutral = {0.5, 1.0, 1.0 / 1.5};
// Illuminant A, 2856 K on the locus.
constexpr double kTungstenX = 0.44757, kTungstenY = 0.40745;

std::shared_ptr<QVImageDocument> open_kit_dng(
    std::unique_ptr<test_support::TempFile>& file,
    std::optional<std::array<double, 2>> asShotWhiteXY = std::nullopt) {
  test_support::RgbImage chart;
  chart.width = 32;
  chart.height = 16;
  chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 128);
  test_support::SyntheticDngOptions options;
  options.neutral = kNeutral;
  options.as_shot_white_xy = asShotWhiteXY;
  file = std::make_unique<test_support::TempFile>(test_support::write_synthetic_dng(chart, options),
                                                  ".dng");
  return QVImageDocument::initWithContentsOfURL(file->path(), {});
}

// The kit camera's response to white of chromaticity x, y: XYZ to sRGB scaled by the neutral.
std::array<double, 3> kit_camera_white(double x, double y) {
  const double xyz[3] = {x / y, 1.0, (1 - x - y) / y};
  const double xyzToSrgb[3][3] = {
      {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
  std::array<double, 3> camera{};
  for (size_t i = 0; i < 3; ++i)
    camera[i] = kNeutral[i] *
                (xyzToSrgb[i][0] * xyz[0] + xyzToSrgb[i][1] * xyz[1] + xyzToSrgb[i][2] * xyz[2]);
  return camera;
}

// Saved settings are looked for in folders of the test's own.
class DocumentDngColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  }
  test_support::ScratchDir scratch_;
};

TEST_F(DocumentDngColorTest, SpecificationIsMadeOnceFromTheDngTags) {
  std::unique_ptr<test_support::TempFile> file;
  auto document = open_kit_dng(file);
  ASSERT_TRUE(document);
  const auto spec = document->dngColorSpec();
  ASSERT_TRUE(spec);
  EXPECT_EQ(document->dngColorSpec(), spec);
  EXPECT_EQ(spec->uniqueCameraModel(), "Ostravel Synthetic CFA");
  EXPECT_EQ(spec->calibrationIlluminant1(), 21);
  // The kit's matrix is XYZ to sRGB scaled by the neutral: D65 is the as-shot neutral.
  double r, g, b;
  ASSERT_TRUE(spec->getWhiteRGBFor_x(0.3127, 0.3290, &r, &g, &b));
  EXPECT_NEAR(r, kNeutral[0], 2e-3);
  EXPECT_NEAR(g, kNeutral[1], 2e-3);
  EXPECT_NEAR(b, kNeutral[2], 2e-3);
  EXPECT_FALSE(QVImageDocument().dngColorSpec());
}

// The document's camera profile is read once from its file's colour tags; a document without
// a DNG has none.
TEST_F(DocumentDngColorTest, CameraProfileIsReadOnceFromTheDngsColourTags) {
  std::unique_ptr<test_support::TempFile> file;
  auto document = open_kit_dng(file);
  ASSERT_TRUE(document);
  const auto profile = document->dngCameraProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(document->dngCameraProfile(), profile);
  EXPECT_TRUE(profile->wasReadFromDNG());
  EXPECT_EQ(profile->cameraModel(), "Ostravel Synthetic CFA");
  EXPECT_FALSE(QVImageDocument().dngCameraProfile());
}

TEST_F(DocumentDngColorTest, DngWithoutMakerPresetsTakesThemFromItsSpecification) {
  std::unique_ptr<test_support::TempFile> file;
  auto document = open_kit_dng(file);
  ASSERT_TRUE(document);
  const _QVImageInfo& info = *document->info();
  EXPECT_EQ(info.daylight_temperature, 5500.0f);
  EXPECT_EQ(info.tungsten_temperature, 2850.0f);

  // Tungsten against illuminant A, seen through the kit's matrix.
  const std::array<double, 3> camera = kit_camera_white(kTungstenX, kTungstenY);
  EXPECT_NEAR(info.tungsten_red / info.tungsten_green, camera[1] / camera[0],
              0.015 * camera[1] / camera[0]);
  EXPECT_NEAR(info.tungsten_blue / info.tungsten_green, camera[1] / camera[2],
              0.015 * camera[1] / camera[2]);

  // Every preset is set; warmer light needs less red gain, and daylight's green tint less
  // green gain than flash at the same temperature.
  for (float value : {info.daylight_red, info.cloudy_red, info.shade_red, info.tungsten_red,
                      info.flourescent_red, info.flash_red, info.daylight_blue, info.shade_blue})
    EXPECT_TRUE(std::isfinite(value) && value > 0) << value;
  EXPECT_LT(info.tungsten_red / info.tungsten_green, info.daylight_red / info.daylight_green);
  EXPECT_LT(info.daylight_red / info.daylight_green, info.shade_red / info.shade_green);
  EXPECT_LT(info.daylight_green / info.daylight_red, info.flash_green / info.flash_red);
  // The file's as-shot neutral stays the camera white balance.
  EXPECT_NEAR(info.camera_red / info.camera_green, 2.0, 1e-3);
}

TEST_F(DocumentDngColorTest, AsShotWhiteXYGivesTheCameraWhiteBalance) {
  std::unique_ptr<test_support::TempFile> file;
  auto document = open_kit_dng(file, std::array<double, 2>{kTungstenX, kTungstenY});
  ASSERT_TRUE(document);
  const auto spec = document->dngColorSpec();
  ASSERT_TRUE(spec);
  double r, g, b;
  ASSERT_TRUE(spec->getWhiteRGBFor_x(static_cast<float>(kTungstenX), static_cast<float>(kTungstenY),
                                     &r, &g, &b));
  const _QVImageInfo& info = *document->info();
  EXPECT_FLOAT_EQ(info.camera_red, static_cast<float>(1 / r));
  EXPECT_FLOAT_EQ(info.camera_green, static_cast<float>(1 / g));
  EXPECT_FLOAT_EQ(info.camera_blue, static_cast<float>(1 / b));
  // The same white worked out from the kit camera's matrix.
  const std::array<double, 3> camera = kit_camera_white(kTungstenX, kTungstenY);
  EXPECT_NEAR(info.camera_red / info.camera_green, camera[1] / camera[0],
              0.01 * camera[1] / camera[0]);
  EXPECT_NEAR(info.camera_blue / info.camera_green, camera[1] / camera[2],
              0.01 * camera[1] / camera[2]);
  // The presets still come from the camera colour description.
  EXPECT_EQ(info.daylight_temperature, 5500.0f);
  EXPECT_GT(info.daylight_red, 0.0f);
}

}  // namespace
