// The real GoPro files through the program: --batch develops them (VC-5 data, then the GainMap
// opcodes) into pictures whose colours vary like a photograph's. A copy of each developed file
// stays in the build's test-output folder for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class GprCommandTest : public app_test::QuillmarkTest,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(GprCommandTest, BatchDevelopsAPicture) {
  OR_REQUIRE_SAMPLE(sample, "camera/" + GetParam());
  const fs::path raw = root_ / GetParam();
  fs::copy_file(sample, raw);
  const std::optional<test_support::DecodedImage> image = developWithDefaultRecipe(raw);
  ASSERT_TRUE(image);
  EXPECT_GT(image->width, 1000);
  EXPECT_GT(image->height, 1000);
  const fs::path kept = fs::path(OR_TEST_OUTPUT_DIR);
  fs::create_directories(kept);
  fs::copy_file(root_ / "out" / (raw.stem().string() + ".tif"), kept / (raw.stem().string() + ".tif"),
                fs::copy_options::overwrite_existing);
  // Per channel: mean and spread over the picture, and the mean step to the next pixel.
  const double top = double((1 << image->bits) - 1);
  for (int channel = 0; channel < 3; ++channel) {
    double sum = 0, squares = 0, steps = 0;
    const int64_t pixels = image->width * image->height;
    for (int64_t y = 0; y < image->height; ++y) {
      for (int64_t x = 0; x < image->width; ++x) {
        const double v = image->sample(x, y, channel);
        sum += v;
        squares += v * v;
        if (x + 1 < image->width) steps += std::abs(v - image->sample(x + 1, y, channel));
      }
    }
    const double mean = sum / double(pixels);
    const double deviation = std::sqrt(std::max(0.0, squares / double(pixels) - mean * mean));
    EXPECT_GT(mean, 0.05 * top) << channel;
    EXPECT_LT(mean, 0.95 * top) << channel;
    EXPECT_GT(deviation, 0.03 * top) << channel;
    EXPECT_LT(steps / double(pixels), 0.5 * deviation) << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, GprCommandTest,
                         ::testing::Values("gopro_hero7.gpr", "gopro_fusion.gpr"),
                         [](const auto& param_info) {
                           return param_info.param.substr(6, param_info.param.size() - 10);
                         });

}  // namespace
