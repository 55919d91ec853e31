// Saved settings ask for the v3 and v4 demosaic methods: the quillmark program develops raws
// beside such sidecars, the dual-pixel codes from the second frame of a kit-made Canon file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "settings/qv_settings.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using app_test::RunResult;

class BatchDemosaicTest : public app_test::QuillmarkTest {
 protected:
  // The raw developed by the start-up recipe into root_/folder, read back.
  std::optional<test_support::DecodedImage> develop(const fs::path& raw,
                                                    const std::string& folder) {
    fs::create_directories(root_ / folder);
    RunResult result = run({"--batch", "TIFF 16 bits/channel", "--output",
                            (root_ / folder).string(), raw.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::string error;
    std::optional<test_support::DecodedImage> image =
        test_support::decode_image_file(root_ / folder / (raw.stem().string() + ".tif"), &error);
    EXPECT_TRUE(image) << error;
    return image;
  }

  void saveSidecar(const fs::path& raw, const QVSettings& settings) {
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(fs::path(raw.string() + ".kwsf"), true));
  }
};

// Mean absolute difference of two images of one size, in parts of full scale.
double meanDifference(const test_support::DecodedImage& a, const test_support::DecodedImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(double(a.rgb[i]) - double(b.rgb[i]));
  return sum / double(a.rgb.size()) / ((1 << a.bits) - 1);
}

// A sidecar saved with the settings record as it starts (its demosaic method reads back as
// "v3 Detail+") develops to the chart the default method makes, within demosaicing detail.
TEST_F(BatchDemosaicTest, SidecarSavedWithInitialSettingsDevelops) {
  const fs::path raw = root_ / "kit.dng";
  app_test::writeKitDng(raw);
  const std::optional<test_support::DecodedImage> plain = develop(raw, "plain");
  saveSidecar(raw, QVSettings{});
  const std::optional<test_support::DecodedImage> saved = develop(raw, "saved");
  ASSERT_TRUE(plain && saved);
  ASSERT_EQ(saved->width, plain->width);
  ASSERT_EQ(saved->height, plain->height);
  EXPECT_LT(meanDifference(*plain, *saved), 0.01);
}

// The half-pixel codes demosaic the dual-pixel frame: 352 and 362 develop a kit-made dual-pixel
// file, and the result differs from the main frame's.
TEST_F(BatchDemosaicTest, HalfPixelCodesDevelopTheDualPixelFrame) {
  const canon_fixtures::Cr2Spec spec = canon_fixtures::dual_pixel_cr2_spec();
  const fs::path raw = root_ / "dual.CR2";
  {
    const std::vector<uint8_t> bytes =
        canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec));
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  for (auto [half_pixel, main_frame] : {std::pair{352, 350}, std::pair{362, 360}}) {
    QVSettings settings;
    settings.setDemosaicType(main_frame);
    saveSidecar(raw, settings);
    const std::optional<test_support::DecodedImage> main = develop(raw, std::to_string(main_frame));
    settings.setDemosaicType(half_pixel);
    saveSidecar(raw, settings);
    const std::optional<test_support::DecodedImage> second =
        develop(raw, std::to_string(half_pixel));
    ASSERT_TRUE(main && second) << half_pixel;
    ASSERT_EQ(second->width, main->width);
    EXPECT_GT(meanDifference(*main, *second), 0.001) << half_pixel;
  }
}

// A LinearRaw file has no mosaic: its loaded full-colour image is the developed source, at the
// document's size, with its picture in it.
TEST_F(BatchDemosaicTest, LinearRawDevelopsAtItsSize) {
  OR_REQUIRE_SAMPLE(raw, "camera/nikon_d90_linearraw_ljpeg.dng");
  const std::optional<test_support::DecodedImage> image = develop(raw, "linear");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1328);
  EXPECT_EQ(image->height, 2000);
  double sum = 0;
  for (const auto sample : image->rgb) sum += sample;
  EXPECT_GT(sum / double(image->rgb.size()) / ((1 << image->bits) - 1), 0.02);
}

}  // namespace
