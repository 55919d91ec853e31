// Grey neutrality of the batch road: the default recipe develops a kit-made raw and the colour
// chart sample into TIFF files whose grey patches, read through the embedded profile, are
// neutral.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demosaic/band_driver.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "settings/qv_settings.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/colorchart_greys.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using app_test::kKitPatch;

using Rgb = std::array<double, 3>;
using test_support::ChartGrey;
using test_support::kChartGreyRadius;
using test_support::kChartGreyRow;
using test_support::kChartGreys;
using test_support::kChartReferenceGrey;

// Largest over smallest channel: 1 for a neutral grey.
double tint(const Rgb& rgb) {
  return std::max({rgb[0], rgb[1], rgb[2]}) / std::min({rgb[0], rgb[1], rgb[2]});
}

std::string describe(const std::string& name, const Rgb& rgb) {
  return name + ": " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
         std::to_string(rgb[2]);
}

// The mean of each channel over a square around a point of a decoded image.
Rgb patch_mean(const test_support::DecodedImage& image, int64_t cx, int64_t cy, int64_t radius) {
  Rgb sum{0, 0, 0};
  for (int64_t y = cy - radius; y < cy + radius; ++y)
    for (int64_t x = cx - radius; x < cx + radius; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += image.sample(x, y, c);
  for (double& v : sum) v /= double(4 * radius * radius);
  return sum;
}

class BatchNeutralityTest : public app_test::QuillmarkTest {
 protected:
  // The raw developed with the default recipe, read back with its profile.
  std::optional<test_support::DecodedImage> develop(const fs::path& raw) {
    auto image = developWithDefaultRecipe(raw);
    if (image) {
      EXPECT_EQ(image->bits, 16);
      EXPECT_FALSE(image->icc.empty());
    }
    return image;
  }
};

TEST_F(BatchNeutralityTest, KitMadeGreysComeOutNeutralAsShot) {
  // The colour chart sample's levels and light: 14-bit samples, black 2056, white 15000, a
  // warm neutral and a camera matrix of the same body.
  test_support::SyntheticDngOptions options;
  options.black = 2056;
  options.white = 15000;
  options.neutral = {0.68, 1.0, 0.44};
  options.color_matrix = {0.6461, -0.1164, -0.0857, -0.3825, 1.1597,
                          0.2534, -0.0416, 0.154,   0.6039};
  const fs::path raw = root_ / "ramp.dng";
  app_test::writeKitDng(raw, options);
  const std::optional<test_support::DecodedImage> image = develop(raw);
  ASSERT_TRUE(image);
  // The first chart row, after the black patch: greys from 3 % to 90 % of the range.
  const auto chart = app_test::kitChart();
  const int64_t left = (chart.width - image->width) / 2, top = (chart.height - image->height) / 2;
  double darker = 0;
  for (int column = 1; column < 6; ++column) {
    const Rgb rgb =
        patch_mean(*image, column * kKitPatch + kKitPatch / 2 - left, kKitPatch / 2 - top, 4);
    const std::string values = describe("grey " + std::to_string(column), rgb);
    EXPECT_LE(tint(rgb), 1.005) << values;
    EXPECT_GT(rgb[1], 1000) << values;
    EXPECT_GT(rgb[1], darker) << values;
    darker = rgb[1];
  }
}

// Black-subtracted camera means (red, green, blue) of the sample's greys, from the sensor
// samples as the decoder loads them; empty when the file does not load.
std::vector<Rgb> camera_greys(const fs::path& raw) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::vector<Rgb> greys;
  if (open_raw_image(raw.c_str(), &info, 0, false, 0, 0, 0, 0) == 0 &&
      prepare_load_buffers(&info) == 0 && load_raw_image(raw.c_str(), &info) == 0) {
    for (const ChartGrey& grey : kChartGreys) {
      Rgb sum{0, 0, 0};
      std::array<int64_t, 3> count{0, 0, 0};
      for (int64_t y = kChartGreyRow - kChartGreyRadius; y < kChartGreyRow + kChartGreyRadius; ++y)
        for (int64_t x = grey.column - kChartGreyRadius; x < grey.column + kChartGreyRadius; ++x) {
          const int code = filter_colour(info.filters, y, x);
          const int colour = code == 3 ? 1 : code;  // both greens
          const int64_t at = (y + info.geometry.top_trim) * int64_t{info.geometry.width} + x +
                             info.geometry.left_trim;
          sum[colour] += info.cfa_pix[at];
          ++count[colour];
        }
      for (int c = 0; c < 3; ++c) sum[c] = sum[c] / double(count[c]) - info.levels.final_black;
      greys.push_back(sum);
    }
  }
  release_load_buffers(&info);
  release_image_info(&info);
  return greys;
}

TEST_F(BatchNeutralityTest, ChartGreysBalancedOnTheMiddleGreyGetNoTintOfTheRoad) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const std::vector<Rgb> camera = camera_greys(sample);
  ASSERT_EQ(camera.size(), std::size(kChartGreys));
  // The sample beside a settings sidecar that balances on the middle grey.
  const fs::path raw = root_ / "colorchart.dng";
  fs::create_symlink(sample, raw);
  const Rgb& reference = camera[kChartReferenceGrey];
  QVSettings settings;
  // HiFi, as the default settings render; a stored 0 reads back as "v3 Detail+".
  settings.setDemosaicType(2500);
  settings.setWhiteBalanceType(3);
  settings.setWBRedMultiplier(static_cast<float>(reference[1] / reference[0]));
  settings.setWBGreenMultiplier(1.0f);
  settings.setWBBlueMultiplier(static_cast<float>(reference[1] / reference[2]));
  ASSERT_TRUE(settings.saveSettingsToFileAtPath(root_ / "colorchart.dng.kwsf", true));

  const std::optional<test_support::DecodedImage> image = develop(raw);
  ASSERT_TRUE(image);
  ASSERT_GE(image->width, 1300);
  ASSERT_GE(image->height, 1000);
  double brighter = 65536;
  for (size_t i = 0; i < std::size(kChartGreys); ++i) {
    const ChartGrey& grey = kChartGreys[i];
    Rgb balanced;
    for (int c = 0; c < 3; ++c) balanced[c] = camera[i][c] / reference[c];
    const Rgb rgb = patch_mean(*image, grey.column, kChartGreyRow, kChartGreyRadius);
    const std::string values = describe(grey.name, rgb);
    EXPECT_LT(rgb[1], brighter) << values;
    brighter = rgb[1];
    EXPECT_LE(tint(rgb), std::max(1.02, tint(balanced))) << values;
    if (grey.neutralInCamera) {
      EXPECT_LE(tint(rgb), 1.02) << values;
    }
  }
}

}  // namespace
