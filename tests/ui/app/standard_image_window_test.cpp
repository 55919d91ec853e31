// The window shows a standard image at its camera default as its own picture, on an sRGB
// display.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QImage>

#include "settings/standard_image_defaults.h"
#include "tests/app/standard_image_forms.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/ui/app/window_application_fixture.h"
#include "ui/imagewindow/image_view.h"

namespace {

using app_test::WindowApplicationTest;
using test_support::runUntil;

// A preview, drawn at eight bits, stays within this CIEDE2000 of each patch's colour.
constexpr double kSameShownColour = 2.0;
constexpr float kScale = 2.0f;

TEST_F(WindowApplicationTest, AStandardImageShowsItsOwnColours) {
  foundation_test::ScopedEnv resources("OR_RESOURCES_DIR", (scratch_ / "resources").string());
  ASSERT_TRUE(writeStandardImageCameraDefaults(scratch_ / "resources" / "CameraDefaults"));
  const std::filesystem::path path = scratch_ / "patches.png";
  test_support::write_png(path, app_test::patchPicture());
  launch({path.string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  ASSERT_TRUE(shows(cells().front()));
  const uint64_t opened = window().core().frames().current().sequence;
  window().core().scaleImageTo(kScale);
  QVImageView* view = window().imageView();
  ASSERT_TRUE(runUntil([&] {
    const ShownFrame frame = window().core().frames().current();
    return frame.sequence > opened && frame.full && frame.visible &&
           frame.target == view->visibleRect();
  }));
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The patches' row as the view shows it, at the picture's own size.
  const test_support::SampleImage picture = app_test::patchPicture();
  test_support::DecodedImage seen;
  seen.width = picture.width;
  seen.height = picture.height;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const QRgb pixel = shown.pixel(static_cast<int>((x + 0.5f) * kScale),
                                     static_cast<int>((y + 0.5f) * kScale));
      for (const int channel : {qRed(pixel), qGreen(pixel), qBlue(pixel)})
        seen.rgb.push_back(static_cast<uint16_t>(channel));
    }
  }
  const std::vector<double> errors = app_test::patchColourErrors(seen);
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_LE(errors[i], kSameShownColour) << "patch " << i;
}

}  // namespace
