// Kit-made DNGs developed by the quillmark program: files that lean on the tags' defaults, that
// have non-square pixels or carry an opcode list for the demosaiced image.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

class DngDevelopTest : public app_test::QuillmarkTest {
 protected:
  // The kit chart written with `options`, developed.
  std::optional<test_support::DecodedImage> develop(
      const std::string& name, const test_support::SyntheticDngOptions& options) {
    const fs::path raw = root_ / (name + ".dng");
    app_test::writeKitDng(raw, options);
    return developWithDefaultRecipe(raw);
  }
};

TEST_F(DngDevelopTest, FileLeaningOnTagDefaultsDevelopsAsOneWritingThemAll) {
  test_support::SyntheticDngOptions options;
  const std::optional<test_support::DecodedImage> full = develop("full", options);
  options.omit_default_tags = true;  // no NewSubFileType, Compression, RowsPerStrip, ...
  const std::optional<test_support::DecodedImage> lean = develop("lean", options);
  ASSERT_TRUE(full && lean);
  EXPECT_EQ(lean->width, full->width);
  EXPECT_EQ(lean->height, full->height);
  EXPECT_TRUE(lean->rgb == full->rgb);
}

TEST_F(DngDevelopTest, NonSquarePixelsDevelopAtTheirAspect) {
  test_support::SyntheticDngOptions options;
  const std::optional<test_support::DecodedImage> square = develop("square", options);
  options.default_scale = {2, 1};
  const std::optional<test_support::DecodedImage> wide = develop("wide", options);
  ASSERT_TRUE(square && wide);
  EXPECT_EQ(wide->width, 2 * square->width);
  EXPECT_EQ(wide->height, square->height);
}

TEST_F(DngDevelopTest, RawSizePreferenceTrimsTheDevelopedImage) {
  {
    foundation::UserDefaults prefs(root_ / "config" / "Ostravel Rezaruvav" / "Preferences.plist");
    prefs.set("RawImageSizeOption", 20);
    prefs.set("RawImageSizeLeftTrim", 10);
    prefs.set("RawImageSizeRightTrim", 6);
    prefs.set("RawImageSizeTopTrim", 4);
    prefs.set("RawImageSizeBottomTrim", 8);
    ASSERT_TRUE(prefs.synchronize());
  }
  // User trims may reach half a side less 64 pixels: the chart must be larger than the kit's.
  const test_support::RgbImage chart{256, 192, 255, std::vector<uint16_t>(256 * 192 * 3, 128)};
  const fs::path raw = root_ / "trimmed.dng";
  test_support::write_file_bytes(raw, test_support::write_synthetic_dng(chart, {}));
  const std::optional<test_support::DecodedImage> image = developWithDefaultRecipe(raw);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 256 - 16);
  EXPECT_EQ(image->height, 192 - 12);
}

// Developed with the file's own camera profile, a DNG's ProfileGainTableMap brightens the
// image as its gains say: a map of gain 2 everywhere against one of gain 1.
TEST_F(DngDevelopTest, ProfileGainTableMapOfTheFileIsApplied) {
  QVSettings settings;
  settings.setSrcProfileType(19);
  double means[2] = {0, 0};
  for (const int gain : {1, 2}) {
    test_support::SyntheticDngOptions options;
    test_support::KitGainTableMap map;
    map.gains = {static_cast<float>(gain), static_cast<float>(gain)};
    options.gain_table_map = map;
    const std::string name = "gain" + std::to_string(gain);
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(root_ / (name + ".dng.kwsf"), true));
    const std::optional<test_support::DecodedImage> image = develop(name, options);
    ASSERT_TRUE(image);
    for (const uint16_t v : image->rgb) means[gain - 1] += v;
    means[gain - 1] /= static_cast<double>(image->rgb.size());
  }
  EXPECT_GT(means[1], 1.2 * means[0]) << means[0] << " " << means[1];
}

}  // namespace
