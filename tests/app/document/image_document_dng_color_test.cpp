#include <gtest/gtest.h>

#include <stdlib.h>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <cmath>

#include "app/document/image_document.h"
#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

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
  EXPECT_EQ(info.colour.daylight_temperature, 5500.0f);
  EXPECT_EQ(info.colour.tungsten_temperature, 2850.0f);

  // Tungsten against illuminant A, seen through the kit's matrix.
  const std::array<double, 3> camera = kit_camera_white(kTungstenX, kTungstenY);
  EXPECT_NEAR(info.colour.tungsten_red / info.colour.tungsten_green, camera[1] / camera[0],
              0.015 * camera[1] / camera[0]);
  EXPECT_NEAR(info.colour.tungsten_blue / info.colour.tungsten_green, camera[1] / camera[2],
              0.015 * camera[1] / camera[2]);

  // Every preset is set; warmer light needs less red gain, and daylight's green tint less
  // green gain than flash at the same temperature.
  for (float value : {info.colour.daylight_red, info.colour.cloudy_red, info.colour.shade_red,
                      info.colour.tungsten_red, info.colour.flourescent_red, info.colour.flash_red,
                      info.colour.daylight_blue, info.colour.shade_blue})
    EXPECT_TRUE(std::isfinite(value) && value > 0) << value;
  EXPECT_LT(info.colour.tungsten_red / info.colour.tungsten_green,
            info.colour.daylight_red / info.colour.daylight_green);
  EXPECT_LT(info.colour.daylight_red / info.colour.daylight_green,
            info.colour.shade_red / info.colour.shade_green);
  EXPECT_LT(info.colour.daylight_green / info.colour.daylight_red,
            info.colour.flash_green / info.colour.flash_red);
  // The file's as-shot neutral stays the camera white balance.
  EXPECT_NEAR(info.colour.camera_red / info.colour.camera_green, 2.0, 1e-3);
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
  EXPECT_FLOAT_EQ(info.colour.camera_red, static_cast<float>(1 / r));
  EXPECT_FLOAT_EQ(info.colour.camera_green, static_cast<float>(1 / g));
  EXPECT_FLOAT_EQ(info.colour.camera_blue, static_cast<float>(1 / b));
  // The same white worked out from the kit camera's matrix.
  const std::array<double, 3> camera = kit_camera_white(kTungstenX, kTungstenY);
  EXPECT_NEAR(info.colour.camera_red / info.colour.camera_green, camera[1] / camera[0],
              0.01 * camera[1] / camera[0]);
  EXPECT_NEAR(info.colour.camera_blue / info.colour.camera_green, camera[1] / camera[2],
              0.01 * camera[1] / camera[2]);
  // The presets still come from the camera colour description.
  EXPECT_EQ(info.colour.daylight_temperature, 5500.0f);
  EXPECT_GT(info.colour.daylight_red, 0.0f);
}

// The kit's ProfileGainTableMap: one point whose gain rises from 1 to 3 with the green of a
// pixel after the camera matrix.
test_support::KitGainTableMap rising_gain_map() {
  test_support::KitGainTableMap map;
  map.points_n = 2;
  map.weights = {0, 1, 0, 0, 0};
  map.gains = {1.0f, 3.0f};
  return map;
}

// The map in the file goes with the profile of the file's colour tags, with the baseline
// exposure; the profile's render then multiplies each pixel by the gain of its mix.
TEST_F(DocumentDngColorTest, GainTableMapGoesWithTheCameraProfileAndScalesItsRender) {
  for (const test_support::ByteOrder order :
       {test_support::ByteOrder::little, test_support::ByteOrder::big}) {
    SCOPED_TRACE(order == test_support::ByteOrder::big ? "MM" : "II");
    test_support::RgbImage chart;
    chart.width = 32;
    chart.height = 16;
    chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 128);
    test_support::SyntheticDngOptions options;
    options.order = order;
    options.gain_table_map = rising_gain_map();
    options.baseline_exposure = 0.5;
    const test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
    const auto document = QVImageDocument::initWithContentsOfURL(file.path(), {});
    ASSERT_TRUE(document);
    const auto mapped = document->dngCameraProfile();
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(mapped->hasGainTableMap());
    EXPECT_DOUBLE_EQ(mapped->gainTableMapBaselineExposure(), 0.5);
    const auto plain = QVDNGCameraProfile::initWithFileAtPath(file.path().c_str());
    ASSERT_TRUE(plain);
    ASSERT_FALSE(plain->hasGainTableMap());

    const std::vector<uint16_t> camera = {8000,  12000, 6000, 20000, 20000, 20000,
                                          30000, 10000, 5000, 2000,  40000, 9000};
    std::vector<uint16_t> without(camera.size()), with(camera.size());
    DngProfileRenderInputs inputs;
    ASSERT_EQ(plain->colorTransformImageBuffer(camera.data(), without.data(), 4, 1, inputs, false,
                                               nullptr),
              kProfileRenderDone);
    // The render with a map takes 4 off the shadows: both then set no black point.
    inputs.shadows = 4.0;
    ASSERT_EQ(
        mapped->colorTransformImageBuffer(camera.data(), with.data(), 4, 1, inputs, false, nullptr),
        kProfileRenderDone);
    for (size_t pixel = 0; pixel < 4; ++pixel) {
      const double mix = without[pixel * 3 + 1] / 65535.0;
      const double gain = 1.0 + 2.0 * mix;
      for (size_t c = 0; c < 3; ++c) {
        const double expected = std::min(without[pixel * 3 + c] / 65535.0 * gain, 1.0) * 65535.0;
        EXPECT_NEAR(with[pixel * 3 + c], expected, 2.0) << pixel << " " << c;
      }
    }
    // The render's bands give the same bytes on one processor and on eight.
    std::vector<uint16_t> ramp(400 * 300 * 3), bands[2];
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>((i * 37) % 50000);
    for (const int index : {0, 1}) {
      dispatch::ScopedCpuCount count(index == 0 ? 1 : 8);
      bands[index].resize(ramp.size());
      ASSERT_EQ(mapped->colorTransformImageBuffer(ramp.data(), bands[index].data(), 400, 300,
                                                  inputs, true, nullptr),
                kProfileRenderDone);
    }
    EXPECT_EQ(bands[0], bands[1]);
  }
}

// The map lies in the main image's directory; the record holds it byte for byte and the
// document's profile takes it, though the file has no pixel data.
TEST_F(DocumentDngColorTest, PhoneDngsGainTableMapReachesTheRecordWhole) {
  OR_REQUIRE_SAMPLE(path, "IMG_1361.dng");
  const std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  ASSERT_EQ(bytes[0], 'M');  // a big-endian file
  // IFD 0's first SubIFD is the main image.
  std::vector<uint8_t> tag;
  const size_t ifd0 = u32(4);
  for (size_t e = ifd0 + 2; e < ifd0 + 2 + 12 * u16(ifd0); e += 12) {
    if (u16(e) != 330) continue;
    const size_t main = u32(u32(e + 8));
    for (size_t f = main + 2; f < main + 2 + 12 * u16(main); f += 12) {
      if (u16(f) == 0xCD2D)
        tag.assign(bytes.begin() + u32(f + 8), bytes.begin() + u32(f + 8) + u32(f + 4));
    }
  }
  ASSERT_EQ(tag.size(), 49408u);

  const auto document = QVImageDocument::initWithContentsOfURL(path, {});
  ASSERT_TRUE(document);
  const _QVImageInfo& info = *document->info();
  ASSERT_EQ(info.dng.dng_profile_gain_table_map_length, tag.size());
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), info.dng.dng_profile_gain_table_map));
  const auto profile = document->dngCameraProfile();
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->hasGainTableMap());
  ASSERT_TRUE(info.dng.dng_img_data);
  const auto& baseline = info.dng.dng_img_data->baseline_exposure;
  ASSERT_NE(baseline.denominator, 0);
  EXPECT_DOUBLE_EQ(profile->gainTableMapBaselineExposure(),
                   static_cast<double>(baseline.numerator) / baseline.denominator);
}

}  // namespace
