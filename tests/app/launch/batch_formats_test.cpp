// Batch recipes through the quillmark program on a kit-made raw: every output format read back
// with its own library, and a settings sidecar's exposure seen in linear output values.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobqueue/batch_settings.h"
#include "color/icc_builders.h"
#include "export/export_formats.h"
#include "settings/qv_settings.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"

namespace {

namespace fs = std::filesystem;
using app_test::kKitPatch;
using app_test::kKitTrim;
using app_test::RunResult;

class BatchFormatsTest : public app_test::QuillmarkTest {
 protected:
  void SetUp() override {
    QuillmarkTest::SetUp();
    // Recipes and settings made here land where the program looks for them.
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    raw_ = root_ / "kit.dng";
    app_test::writeKitDng(raw_);
  }

  // A saved recipe writing `type` at `depth`, in the output profile when one is given.
  void saveRecipe(const std::string& name, QVExportFileType type, QVBitDepthType depth,
                  const IccProfile* profile = nullptr) {
    auto recipe = QVBatchSettings::initWithName(name);
    ASSERT_TRUE(recipe);
    for (const auto& row : ExporterArray::sharedExporterArray().exporterArray())
      if (row->fileType() == type)
        recipe->setExportDescription(row->description(), row->extension(), row->mimeType(), type);
    ASSERT_EQ(recipe->fields().exportFileType, type);
    recipe->set(&QVBatchSettings::Fields::exportDepthType, depth);
    if (profile) recipe->setDestProfile(profile);
    ASSERT_TRUE(recipe->saveToDisk());
  }

  // The developed file, read back; fails the test when the run or the reading fails.
  std::optional<test_support::DecodedImage> develop(const std::string& recipe,
                                                    const fs::path& output) {
    RunResult result = run({"--batch", recipe, "--output", (root_ / "out").string(), raw_});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::string error;
    std::optional<test_support::DecodedImage> image =
        test_support::decode_image_file(output, &error);
    EXPECT_TRUE(image) << output << ": " << error;
    return image;
  }

  fs::path raw_;
};

// The mean of one sample over the middle 8 × 8 pixels of a chart patch.
double patchMean(const test_support::DecodedImage& image, int row, int column, int channel) {
  double sum = 0;
  const int x0 = column * kKitPatch + kKitPatch / 2 - 4 - kKitTrim;
  const int y0 = row * kKitPatch + kKitPatch / 2 - 4 - kKitTrim;
  for (int y = y0; y < y0 + 8; ++y)
    for (int x = x0; x < x0 + 8; ++x) sum += image.sample(x, y, channel);
  return sum / 64.0 / ((1 << image.bits) - 1);
}

TEST_F(BatchFormatsTest, EveryFormatWritesTheChartItsLibraryReadsBack) {
  struct Case {
    QVExportFileType type;
    const char* extension;
    QVBitDepthType depth;
    int bits;  // what the file holds
    bool icc;  // lossy JPEG XL declares its colour encoding instead of embedding a profile
  };
  const Case cases[] = {
      {kExportTiff, "tif", kBitDepth16, 16, true},
      {kExportPng, "png", kBitDepth16, 16, true},
      {kExportJpegFaster, "jpg", kBitDepth8, 8, true},
      {kExportJxlLossy, "jxl", kBitDepth8, 8, false},
      {kExportPhotoshop, "psd", kBitDepth16, 16, true},
      {kExportPhotoshopLarge, "psb", kBitDepth8, 8, true},
      {kExportHeic, "heic", kBitDepth8, 8, true},
      {kExportJpeg2000, "jp2", kBitDepth8, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string name = std::string("Kit ") + c.extension;
    saveRecipe(name, c.type, c.depth);
    const fs::path output = root_ / "out" / (std::string("kit.") + c.extension);
    const std::optional<test_support::DecodedImage> image = develop(name, output);
    if (!image) continue;
    EXPECT_EQ(image->width, 6 * kKitPatch - 2 * kKitTrim);
    EXPECT_EQ(image->height, 4 * kKitPatch - 2 * kKitTrim);
    EXPECT_EQ(image->bits, c.bits);
    EXPECT_EQ(image->rgb.size(), static_cast<size_t>(image->width * image->height * 3));
    EXPECT_EQ(!image->icc.empty(), c.icc);
    // The grey row rises from black to white and stays grey.
    double previous = -1;
    for (int column = 0; column < 6; ++column) {
      const double green = patchMean(*image, 0, column, 1);
      EXPECT_GT(green, previous + 0.05) << "grey " << column;
      previous = green;
      for (int channel : {0, 2})
        EXPECT_NEAR(patchMean(*image, 0, column, channel), green, 0.06) << "grey " << column;
    }
    EXPECT_LT(patchMean(*image, 0, 0, 1), 0.05);
    EXPECT_GT(patchMean(*image, 0, 5, 1), 0.85);
    // Three colour channels: the red patch is red, the blue patch blue, the green one green.
    const auto dominant = [&](int row, int column, int channel) {
      for (int other = 0; other < 3; ++other) {
        if (other == channel) continue;
        EXPECT_GT(patchMean(*image, row, column, channel),
                  patchMean(*image, row, column, other) + 0.15)
            << row << "," << column;
      }
    };
    dominant(3, 2, 0);
    dominant(3, 1, 1);
    dominant(3, 0, 2);
  }
}

// Photoshop documents name their kind in the header: version 1 for PSD, 2 for PSB, with three
// colour channels at the recipe's depth.
TEST_F(BatchFormatsTest, PhotoshopHeadersTellTheKindChannelsAndDepth) {
  struct Case {
    QVExportFileType type;
    const char* extension;
    int version;
  };
  for (const Case& c : {Case{kExportPhotoshop, "psd", 1}, Case{kExportPhotoshopLarge, "psb", 2}}) {
    SCOPED_TRACE(c.extension);
    const std::string name = std::string("Header ") + c.extension;
    saveRecipe(name, c.type, kBitDepth16);
    const fs::path output = root_ / "out" / (std::string("kit.") + c.extension);
    ASSERT_TRUE(develop(name, output));
    const std::string bytes = app_test::readAll(output);
    ASSERT_GE(bytes.size(), 26u);
    const auto big = [&](size_t at, int count) {
      uint64_t value = 0;
      for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
      return value;
    };
    EXPECT_EQ(bytes.substr(0, 4), "8BPS");
    EXPECT_EQ(big(4, 2), static_cast<uint64_t>(c.version));
    EXPECT_EQ(big(12, 2), 3u);  // channels
    EXPECT_EQ(big(14, 4), static_cast<uint64_t>(4 * kKitPatch - 2 * kKitTrim));
    EXPECT_EQ(big(18, 4), static_cast<uint64_t>(6 * kKitPatch - 2 * kKitTrim));
    EXPECT_EQ(big(22, 2), 16u);
    EXPECT_EQ(big(24, 2), 3u);  // RGB
  }
}

// Exposure +1 in the sidecar beside the raw doubles the light: read in a linear output profile
// (gamma 1), the mid greys come out twice as bright, the darkest one included.
TEST_F(BatchFormatsTest, SidecarExposurePlusOneDoublesLinearValues) {
  IccProfileHandle linear;
  ASSERT_EQ(create_identity_linear_profile(&linear, 0, 1.0f), 0);
  saveRecipe("Linear TIFF", kExportTiff, kBitDepth16, linear.get());
  const auto develop_into = [&](const std::string& folder) {
    RunResult result =
        run({"--batch", "Linear TIFF", "--output", (root_ / folder).string(), raw_.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return test_support::decode_image_file(root_ / folder / "kit.tif");
  };
  fs::create_directories(root_ / "plain");
  fs::create_directories(root_ / "brighter");
  const std::optional<test_support::DecodedImage> plain = develop_into("plain");

  QVSettings settings;
  settings.setExposureCompensation(1.0f);
  ASSERT_TRUE(settings.saveSettingsToFileAtPath(root_ / "kit.dng.kwsf", true));
  const std::optional<test_support::DecodedImage> brighter = develop_into("brighter");
  ASSERT_TRUE(plain && brighter);
  ASSERT_EQ(plain->bits, 16);
  for (int column = 1; column <= 3; ++column)
    for (int channel = 0; channel < 3; ++channel) {
      const double before = patchMean(*plain, 0, column, channel);
      const double after = patchMean(*brighter, 0, column, channel);
      ASSERT_GT(before, 0.005) << column;
      EXPECT_NEAR(after / before, 2.0, 0.06)
          << "grey " << column << " channel " << channel << ": " << before << " -> " << after;
    }
}

}  // namespace
