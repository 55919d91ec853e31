// A film scan stores RGB as its scanner's software shows it, the picture its own preview is made
// of: developed with new settings it gives that picture back, whatever its depth, and a scan that
// carries its own profile is decoded through that profile's curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/launch/app_services.h"
#include "color/icc_builders.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/app/program_profiles.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

constexpr int kScanPatch = 24;
constexpr double kGamma18 = 1.8;
// The preview's 8-bit codes: greys from dark to light, then muted and strong colours.
const std::vector<std::array<int, 3>> kPreview = {
    {30, 30, 30},   {70, 70, 70},   {128, 128, 128}, {190, 190, 190}, {235, 235, 235},
    {150, 110, 90}, {90, 130, 100}, {80, 95, 150},   {200, 60, 50},   {50, 160, 70}};

double srgb_encoded(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// sRGB's primaries and white with a plain 1.8 gamma, as a scanner's software may tag its scans.
std::vector<uint8_t> gamma18_profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, kGamma18));
  IccProfileHandle profile;
  if (!curve || createRgbProfile(&profile, "Scan 1.8", white, primaries, curve.get(), 1) != 0)
    return {};
  const auto bytes = icc_profile_bytes(profile.get());
  return {bytes.begin(), bytes.end()};
}

class ScanDevelop : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::ProgramServices program;
    ASSERT_EQ(app_test::make_program_services(root_.path() / "icc", program), "");
    profiles_ = program.profiles;
    list_ = std::move(program.list);
    exportServices_ = program.exportServices;
  }

  // The scan's patches, one row of them, at `bits` (8-bit codes spread as 257 x code).
  static nikon_fixtures::ScanSpec scan(uint16_t bits) {
    nikon_fixtures::ScanSpec spec;
    spec.bits = bits;
    spec.width = kScanPatch * static_cast<int32_t>(kPreview.size());
    spec.height = kScanPatch;
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const int code = kPreview[static_cast<size_t>(x / kScanPatch)][static_cast<size_t>(c)];
          spec.samples.push_back(static_cast<uint16_t>(bits == 8 ? code : code * 257));
        }
    return spec;
  }

  // Every patch's centre developed with new settings into sRGB, as 8-bit codes.
  // With `input`, the settings name that profile as the input profile.
  std::vector<std::array<double, 3>> develop(const nikon_fixtures::ScanSpec& spec,
                                             const IccProfile* input = nullptr) {
    const test_support::TempFile file(nikon_fixtures::write_coolscan_tiff(spec), ".tif");
    QVSettings settings(std::make_shared<QVAppSettingsServices>(*list_, profiles_));
    if (input) settings.setSrcProfile(input);
    const RenderedImage image = app_test::develop_to_srgb(exportServices_, file.path(), settings);
    std::vector<std::array<double, 3>> patches;
    const int64_t y = image.pixels.height / 2;
    for (size_t i = 0; i < kPreview.size(); ++i) {
      const int64_t x =
          static_cast<int64_t>(i) * image.pixels.width / static_cast<int64_t>(kPreview.size()) +
          kScanPatch / 2;
      const uint16_t* px = image_row<uint16_t>(image.pixels, y) + x * 3;
      patches.push_back({px[0] / 257.0, px[1] / 257.0, px[2] / 257.0});
    }
    return patches;
  }

  test_support::ScratchDir root_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
  std::unique_ptr<QVProfilesList> list_;
  std::shared_ptr<QVAppExportServices> exportServices_;
};

TEST_F(ScanDevelop, ScansOfBothDepthsGiveBackTheirPreview) {
  for (const uint16_t bits : {8, 16}) {
    const auto developed = develop(scan(bits));
    for (size_t i = 0; i < kPreview.size(); ++i)
      for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(developed[i][c], kPreview[i][c], 3.0)
            << bits << " bits, patch " << i << " channel " << c;
  }
}

// Under a 1.8 gamma profile a code stands for more light than under sRGB's curve; the develop
// shows it as a viewer that honours the profile does.
TEST_F(ScanDevelop, AScanWithItsOwnProfileIsDecodedThroughIt) {
  nikon_fixtures::ScanSpec spec = scan(8);
  spec.icc = gamma18_profile();
  ASSERT_FALSE(spec.icc.empty());
  const auto developed = develop(spec);
  for (size_t i = 0; i < kPreview.size(); ++i)
    for (size_t c = 0; c < 3; ++c) {
      const double shown = 255 * srgb_encoded(std::pow(kPreview[i][c] / 255.0, kGamma18));
      EXPECT_NEAR(developed[i][c], shown, 3.0) << "patch " << i << " channel " << c;
    }
}

// A profile the user chose for the input describes the codes as the scan stores them, so it
// decodes them itself: a 1.8 gamma profile shows each code as that curve says, as it shows the
// codes of any image.
TEST_F(ScanDevelop, AChosenInputProfileReadsTheScansOwnCodes) {
  const std::vector<uint8_t> bytes = gamma18_profile();
  ASSERT_FALSE(bytes.empty());
  const IccProfileHandle chosen = icc_profile_create(bytes);
  ASSERT_TRUE(chosen);
  const auto developed = develop(scan(8), chosen.get());
  for (size_t i = 0; i < kPreview.size(); ++i)
    for (size_t c = 0; c < 3; ++c) {
      const double shown = 255 * srgb_encoded(std::pow(kPreview[i][c] / 255.0, kGamma18));
      EXPECT_NEAR(developed[i][c], shown, 3.0) << "patch " << i << " channel " << c;
    }
}

}  // namespace
