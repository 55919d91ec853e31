// A standard image developed with fresh settings folders is its own picture: it starts from the
// camera default the application ships for its format, which reads it through its own profile.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/app/standard_image_forms.h"

namespace {

// Beyond this CIEDE2000 a patch no longer looks the same beside its source.
constexpr double kSameColour = 1.0;
// A develop that sharpens, smooths or bends tones falls below this peak signal to noise ratio
// against the picture it started from; rounding alone stays far above it.
constexpr double kSamePictureDecibels = 45.0;

using StandardImageOwnColoursTest = app_test::QuillmarkTest;

TEST_F(StandardImageOwnColoursTest, EveryIntegerFormatDevelopsToItsOwnColours) {
  for (const app_test::StandardImageForm& form : app_test::integerImageForms()) {
    SCOPED_TRACE(form.file);
    form.write(root_ / form.file);
    const auto developed = developWithDefaultRecipe(root_ / form.file);
    ASSERT_TRUE(developed);
    const std::vector<double> errors = app_test::patchColourErrors(*developed);
    for (size_t i = 0; i < errors.size(); ++i)
      EXPECT_LE(errors[i], kSameColour) << "patch " << i;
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

}  // namespace
