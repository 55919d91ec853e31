// A standard image developed with fresh settings folders is its own picture: it starts from the
// camera default the application ships for its format, which reads it through its own profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/app/standard_image_forms.h"
#include "tests/support/temp_file.h"

namespace {

// Beyond this CIEDE2000 a patch no longer looks the same beside its source.
constexpr double kSameColour = 1.0;
// A develop that sharpens, smooths or bends tones falls below this peak signal to noise ratio
// against the picture it started from; rounding alone stays far above it.
constexpr double kSamePictureDecibels = 45.0;
// Half a code of an 8-bit picture, on the 16-bit output.
constexpr double kHalfEightBitCode = 257.0 / 2;
// The curve of grey without a profile.
constexpr double kUntaggedGreyGamma = 2.2;

// The 16-bit sRGB code of linear light.
double srgbCode(double light) {
  const double coded =
      light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return coded * 65535;
}

using StandardImageOwnColoursTest = app_test::QuillmarkTest;

TEST_F(StandardImageOwnColoursTest, EveryIntegerFormatDevelopsToItsOwnColours) {
  for (const app_test::StandardImageForm& form : app_test::integerImageForms()) {
    SCOPED_TRACE(form.file);
    form.write(root_ / form.file);
    const auto developed = developWithDefaultRecipe(root_ / form.file);
    ASSERT_TRUE(developed);
    const std::vector<double> errors = app_test::patchColourErrors(*developed);
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_LE(errors[i], kSameColour) << "patch " << i;
  }
}

// Sharpening, noise reduction and tone are left as the picture has them: a picture that changes
// from pixel to pixel and channel to channel comes back whole.
TEST_F(StandardImageOwnColoursTest, ATexturedPictureDevelopsToItself) {
  const test_support::SampleImage picture = test_support::varied_image(64, 48, 3, 8);
  test_support::write_png(root_ / "texture.png", picture);
  const auto developed = developWithDefaultRecipe(root_ / "texture.png");
  ASSERT_TRUE(developed);
  ASSERT_EQ(developed->rgb.size(), picture.bytes.size());
  double squares = 0;
  for (size_t i = 0; i < picture.bytes.size(); ++i) {
    const double error = developed->rgb[i] / 257.0 - picture.bytes[i];
    squares += error * error;
  }
  const double decibels =
      10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(picture.bytes.size())));
  EXPECT_GE(decibels, kSamePictureDecibels);
}

// A ramp from black through the darkest codes and on, one code a column: black develops as
// black and every code in order, each within half an 8-bit code of its own value.
TEST_F(StandardImageOwnColoursTest, EveryRampDevelopsBlackAsBlackAndItsCodesInOrder) {
  constexpr uint32_t kCodes = 256, kRows = 2;
  constexpr uint32_t kSixteenBitStep = 64;  // from 0 to 16320, the darkest codes most finely
  test_support::TiffOptions grey, tagged;
  grey.photometric = 1;
  tagged.icc = test_support::read_file_bytes(root_ / "resources" / "icc" / "BasicProfiles" /
                                             "sRGBColorSpace.icc");
  ASSERT_FALSE(tagged.icc.empty());
  const auto eightBit = [](uint32_t code) { return code * 257.0; };
  const auto sixteenBit = [](uint32_t code) { return static_cast<double>(code); };
  const auto greyGamma = [](uint32_t code) {
    return srgbCode(std::pow(code / 255.0, kUntaggedGreyGamma));
  };
  const struct {
    const char* file;
    uint32_t components, bits;
    double step;  // between the codes of two columns
    test_support::TiffOptions options;
    std::function<double(uint32_t)> developed;  // a column's code as 16-bit sRGB
  } ramps[] = {
      {"rgb8.tif", 3, 8, 1, {}, eightBit},
      {"rgb16.tif", 3, 16, kSixteenBitStep, {}, sixteenBit},
      {"grey8.tif", 1, 8, 1, grey, greyGamma},
      {"srgb8.tif", 3, 8, 1, tagged, eightBit},
  };
  for (const auto& ramp : ramps) {
    SCOPED_TRACE(ramp.file);
    test_support::write_tiff(root_ / ramp.file,
                             test_support::make_sample_image(
                                 kCodes, kRows, ramp.components, ramp.bits, false,
                                 [&](uint32_t x, uint32_t, uint32_t) { return x * ramp.step; }),
                             ramp.options);
    const auto developed = developWithDefaultRecipe(root_ / ramp.file);
    ASSERT_TRUE(developed);
    ASSERT_EQ(developed->width, kCodes);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(developed->sample(0, 0, c), 0) << "channel " << c;
      for (uint32_t x = 0; x < kCodes; ++x) {
        const auto code = static_cast<uint32_t>(x * ramp.step);
        EXPECT_NEAR(developed->sample(x, 0, c), ramp.developed(code), kHalfEightBitCode)
            << "code " << code << " channel " << c;
        if (x > 0) {
          EXPECT_GT(developed->sample(x, 0, c), developed->sample(x - 1, 0, c))
              << "code " << code << " channel " << c;
        }
      }
    }
  }
}

}  // namespace
