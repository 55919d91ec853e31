// The default develop keeps a chart's colours: a kit-made DNG whose camera values come from the
// colour checker's published colours through a known camera matrix, developed as a batch job
// does with new settings, whose input profile is the shipped "Generic RAW".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "app/launch/app_services.h"
#include "color/dng_camera_profile.h"
#include "color/profiles_list.h"
#include "platform/dng/dng_profile_writer.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/app/program_profiles.h"
#include "tests/support/chart_color_error.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using test_support::kColorCheckerColumns;
using test_support::kColorCheckerLabD50;
using test_support::kColorCheckerRows;

constexpr int kPatch = 32;
// A camera's XYZ (D65) to camera matrix (the colour-chart sample's).
constexpr std::array<double, 9> kCameraMatrix = {0.6461, -0.1164, -0.0857, -0.3825, 1.1597,
                                                 0.2534, -0.0416, 0.154,   0.6039};
constexpr std::array<double, 3> kD65 = {0.9505, 1.0, 1.0890};
constexpr uint32_t kD65Illuminant = 21;  // the EXIF light source code
constexpr const char* kProfileName = "Chart camera";
// Input profile kinds: the DNG's own camera profile, and the one kept in the settings.
constexpr int32_t kDocumentCameraProfile = 19;
constexpr int32_t kSettingsCameraProfile = 21;

std::array<double, 3> camera_rgb(const std::array<double, 3>& xyz) {
  std::array<double, 3> rgb{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) rgb[r] += kCameraMatrix[3 * r + c] * xyz[c];
  return rgb;
}

double srgb_encode(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The chart as the camera sees it under D65, with white balanced out: the kit scales each
// colour by the neutral again when it makes the mosaic.
test_support::RgbImage camera_chart(const std::array<double, 3>& white) {
  test_support::RgbImage chart;
  chart.max_value = 65535;
  chart.width = kPatch * kColorCheckerColumns;
  chart.height = kPatch * kColorCheckerRows;
  chart.samples.resize(static_cast<size_t>(chart.width) * chart.height * 3);
  for (int y = 0; y < chart.height; ++y) {
    for (int x = 0; x < chart.width; ++x) {
      const auto patch = static_cast<size_t>(y / kPatch * kColorCheckerColumns + x / kPatch);
      const auto xyz = test_support::xyz_d50_to_xyz_d65(
          test_support::lab_to_xyz_d50(kColorCheckerLabD50[patch]));
      const auto rgb = camera_rgb(xyz);
      for (size_t c = 0; c < 3; ++c) {
        chart.samples[(static_cast<size_t>(y) * chart.width + x) * 3 + c] =
            static_cast<uint16_t>(std::lround(srgb_encode(rgb[c] / white[c]) * 65535));
      }
    }
  }
  return chart;
}

class DefaultColor : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::ProgramServices program;
    ASSERT_EQ(app_test::make_program_services(root_ / "icc", program), "");
    profiles_ = program.profiles;
    list_ = std::move(program.list);
    exportServices_ = program.exportServices;

    const std::array<double, 3> white = camera_rgb(kD65);
    const double largest = std::max({white[0], white[1], white[2]});
    test_support::SyntheticDngOptions options;
    options.black = 256;
    options.white = 16383;
    options.neutral = {white[0] / largest, white[1] / largest, white[2] / largest};
    options.color_matrix = kCameraMatrix;
    test_support::KitCameraProfile embedded;
    embedded.name = kProfileName;
    options.camera_profile = embedded;
    dng_ = std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(camera_chart(white), options), ".dng");
  }

  test_support::ChartError develop(const QVSettings& settings) {
    const RenderedImage image = app_test::develop_to_srgb(exportServices_, dng_->path(), settings);
    // The develop trims the frame evenly; the boxes keep well inside their patches.
    const int64_t left = (kPatch * kColorCheckerColumns - image.pixels.width) / 2;
    const int64_t top = (kPatch * kColorCheckerRows - image.pixels.height) / 2;
    const test_support::ChartLayout layout = {kPatch / 2 - left, kPatch / 2 - top, kPatch, kPatch,
                                              kPatch / 2};
    return test_support::chart_color_error(static_cast<const uint16_t*>(image.pixels.data),
                                           image.pixels.width, image.pixels.height, layout);
  }

  // The camera's own matrix as a DNG camera profile.
  static dng_camera_profile chart_camera_profile() {
    dng_camera_profile profile;
    profile.SetCalibrationIlluminant1(kD65Illuminant);
    dng_matrix_3by3 matrix;
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) matrix[r][c] = kCameraMatrix[3 * r + c];
    profile.SetColorMatrix1(matrix);
    profile.SetName(kProfileName);
    return profile;
  }

  // New settings keeping the profile's DCP bytes.
  std::unique_ptr<QVSettings> with_profile(const dng_camera_profile& profile) {
    auto settings =
        std::make_unique<QVSettings>(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
    settings->setDNGCameraProfileData(
        std::make_shared<const std::vector<uint8_t>>(WriteExtendedColorProfile(profile, true)));
    EXPECT_TRUE(settings->dngCameraProfile());
    return settings;
  }

  test_support::ScratchDir root_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
  std::unique_ptr<QVProfilesList> list_;
  std::shared_ptr<QVAppExportServices> exportServices_;
  std::unique_ptr<test_support::TempFile> dng_;
};

// The typical camera of the table is not this camera, so some error remains (2.3 when this
// was written, largest 6.2); reading camera RGB as if it were a display RGB space (no input
// profile, or a lost camera model) gives 7.1.
constexpr double kMeanDeltaE = 3.5;

TEST_F(DefaultColor, NewSettingsDevelopAChartWithinAStatedErrorOfItsColours) {
  const QVSettings settings(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
  ASSERT_EQ(settings.srcProfileType(), 13);
  const test_support::ChartError error = develop(settings);
  EXPECT_LE(error.mean, kMeanDeltaE);
  EXPECT_LE(error.max, 2.5 * kMeanDeltaE);
}

// The file's own matrix is this camera's: the develop gives back the chart (0.3 when this was
// written), which shows that the chart and its measurement agree.
TEST_F(DefaultColor, TheCamerasOwnMatrixGivesBackTheChart) {
  QVSettings settings(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
  settings.setSrcProfileType(17);
  EXPECT_LE(develop(settings).mean, 0.5);
}

// A camera profile made from the camera's own matrix develops the chart as the file's matrix
// does, kept in the settings (kind 21) or embedded in the DNG (kind 19), while the settings'
// tone curves stand in for the profile's. With the profile's own tone, the default, a profile
// without a tone curve gets the default DNG look instead: an S-shaped tone curve and a black
// point at 0.005 of white, which a chart measure counts as error (3.2 when this was written,
// 2.7 of it from the curve).
TEST_F(DefaultColor, ACameraProfileOfTheCamerasMatrixGivesBackTheChart) {
  for (const int32_t kind : {kSettingsCameraProfile, kDocumentCameraProfile}) {
    const auto settings = with_profile(chart_camera_profile());
    settings->setSrcProfileType(kind);
    settings->setUseEmbeddedToneCurve(false);
    EXPECT_LE(develop(*settings).mean, 0.5) << "input profile kind " << kind;
  }
}

// The profile's own tone adds its curve and black render and nothing else: an identity curve
// without a default black gives back the chart.
TEST_F(DefaultColor, AProfilesOwnNeutralToneGivesBackTheChart) {
  dng_camera_profile profile = chart_camera_profile();
  profile.SetToneCurve({0.0f, 0.0f, 1.0f, 1.0f});
  profile.SetDefaultBlackRender(defaultBlackRender_None);
  const auto settings = with_profile(profile);
  settings->setSrcProfileType(kSettingsCameraProfile);
  ASSERT_TRUE(settings->useEmbeddedToneCurve());
  EXPECT_LE(develop(*settings).mean, 0.5);
}

TEST_F(DefaultColor, WithoutTheGenericRawProfileTheChartMissesTheBound) {
  const QVSettings settings(std::make_shared<SettingsServices>());
  ASSERT_EQ(settings.srcProfileType(), 0);
  EXPECT_GT(develop(settings).mean, kMeanDeltaE);
}

}  // namespace
