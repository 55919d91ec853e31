// A standard image developed with fresh settings folders is its own picture: it starts from the
// camera default the application ships for its format, which reads it through its own profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/app/standard_image_forms.h"

namespace {

// Beyond this CIEDE2000 a patch no longer looks the same beside its source.
constexpr double kSameColour = 1.0;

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

}  // namespace
