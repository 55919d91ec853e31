/*
 * Checks the arithmetic that places an image in its view: frame size, scroll origin, turning and
 * mirroring, and the rectangles of the preview and of a detail. Sizes go from image pixels to view
 * points by scale over backing factor. The orientation tests chain these steps, since the
 * transform expects the preview rectangle laid out in the already turned frame. Expected values
 * are small enough to follow by hand.
 */
#include "app/imagewindow/image_view_geometry.h"

#include <gtest/gtest.h>

#include "app/metadata/document_metadata.h"

namespace {

using namespace image_view_geometry;

TEST(ImageViewGeometryTest, FrameFollowsScaleAndBacking) {
  const QVSize rotated = document_metadata::rotatedSize({6000, 4000}, 90);
  EXPECT_EQ(rotated, (QVSize{4000, 6000}));
  // 4000 * 0.25 / 2 = 500 and 6000 * 0.25 / 2 = 750.
  EXPECT_EQ(frameSize(rotated, 0.25f, 2), (QVSize{500, 750}));
  EXPECT_EQ(frameSize({3, 5}, 0.5f, 1), (QVSize{2, 3}));  // halves round away from zero
}

TEST(ImageViewGeometryTest, ZoomingKeepsTheCentre) {
  // The visible centre is 100 + 200 = 300 across; the frame doubles, so it moves to 600 and the
  // origin becomes 600 - 200 = 400.
  const Origin origin = keepCentre({1000, 800}, {2000, 1600}, {100, 50}, {400, 300});
  EXPECT_EQ(origin.x, 2 * (100 + 200) - 200);
  EXPECT_EQ(origin.y, 2 * (50 + 150) - 150);
  // An old frame of size zero gives no ratio to scale by, so the origin is kept.
  const Origin unchanged = keepCentre({0, 0}, {2000, 1600}, {7, 9}, {400, 300});
  EXPECT_EQ(unchanged.x, 7);
}

TEST(ImageViewGeometryTest, RelativeCentre) {
  // Origin and half the visible size are divided by the scale to reach image pixels: 150 / 0.5 +
  // 150 / 0.5 = 600 of 1200, the middle.
  const Origin centre = relativeCentre({150, 100}, {300, 200}, 0.5f, {1200, 800});
  EXPECT_DOUBLE_EQ(centre.x, (300 + 300) / 1200.0);
  EXPECT_DOUBLE_EQ(centre.y, (200 + 200) / 800.0);
}

TEST(ImageViewGeometryTest, FinalRotationWrapsOnce) {
  EXPECT_EQ(finalRotation(350, 15), 5.0f);
  EXPECT_EQ(finalRotation(0, -3), 357.0f);
  EXPECT_EQ(finalRotation(90, 0), 90.0f);
  EXPECT_EQ(orientationTransform({60, 40}, {}), Affine{});
}

// A 60 x 40 image at scale 1: where its top-left and top-right corners land in the view.
TEST(ImageViewGeometryTest, OrientationTurnsClockwiseThenMirrors) {
  struct Case {
    Orientation orientation;
    Point topLeft, topRight;
  };
  // View coordinates have y downward here. The turned and mirrored cases fix the order: a quarter
  // turn takes the top-left corner to (40, 0) and the vertical mirror then to (40, 60), whereas
  // mirroring first would end at (0, 0).
  const Case cases[] = {
      {{0, false, false}, {0, 0}, {60, 0}},     {{90, false, false}, {40, 0}, {40, 60}},
      {{180, false, false}, {60, 40}, {0, 40}}, {{270, false, false}, {0, 60}, {0, 0}},
      {{0, true, false}, {60, 0}, {0, 0}},      {{0, false, true}, {0, 40}, {60, 40}},
      {{90, false, true}, {40, 60}, {40, 0}},   {{90, true, false}, {0, 0}, {0, 60}},
  };
  const QVSize image{60, 40};
  for (const Case& c : cases) {
    const QVSize view =
        frameSize(document_metadata::rotatedSize(image, c.orientation.rotationDegrees), 1.0f, 1);
    // The unturned image is centred in the turned frame and may stick out of it: 60 x 40 in a 40 x
    // 60 view starts at (-10, 10). The transform then turns it into place.
    const ViewRect whole = wholePreviewRect(view, image, 1.0f, 1);
    const Affine map = orientationTransform(view, c.orientation);
    const Point topLeft = map.map({whole.x, whole.y});
    const Point topRight = map.map({whole.x + whole.width, whole.y});
    SCOPED_TRACE(testing::Message() << c.orientation.rotationDegrees << " "
                                    << c.orientation.flipHorizontal << c.orientation.flipVertical);
    EXPECT_NEAR(topLeft.x, c.topLeft.x, 1e-9);
    EXPECT_NEAR(topLeft.y, c.topLeft.y, 1e-9);
    EXPECT_NEAR(topRight.x, c.topRight.x, 1e-9);
    EXPECT_NEAR(topRight.y, c.topRight.y, 1e-9);
  }
}

TEST(ImageViewGeometryTest, WholePreviewIsCentredWithYUpward) {
  // 45 degrees: a 100 x 100 image in a 141 x 141 frame; the half point is cut toward the
  // bottom, as the frame measures from there.
  const QVSize view = frameSize(document_metadata::rotatedSize({100, 100}, 45), 1.0f, 1);
  EXPECT_EQ(view, (QVSize{141, 141}));
  // The margin is (141 - 100) / 2 = 20.5. It is cut to 20 on the left and at the bottom, which
  // leaves 141 - 100 - 20 = 21 at the top.
  EXPECT_EQ(wholePreviewRect(view, {100, 100}, 1.0f, 1), (ViewRect{20, 21, 100, 100}));
  EXPECT_EQ(wholePreviewRect({300, 200}, {600, 400}, 1.0f, 2), (ViewRect{0, 0, 300, 200}));
}

// A detail of 100 x 80 pixels whose lower-left corner is at image pixel (200, 160).
TEST(ImageViewGeometryTest, DetailLiesAtItsOffset) {
  struct Case {
    QVSize view;
    float scale;
    double backing;
    ViewRect expected;
  };
  // The offset counts from the bottom, the result from the top. First case: the offset scales to
  // (100, 80) but the detail keeps its 100 x 80, so y is 400 - 80 - 80 = 240. Second: everything
  // doubles, giving 1600 - 320 - 160 = 1120. Third: the backing factor cancels the scale, giving
  // 800 - 160 - 80 = 560.
  const Case cases[] = {
      {{500, 400}, 0.5f, 1, {100, 240, 100, 80}},  // below 100 %: screen resolution
      {{2000, 1600}, 2.0f, 1, {400, 1120, 200, 160}},
      {{1000, 800}, 2.0f, 2, {200, 560, 100, 80}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detailRect(c.view, {1000, 800}, c.scale, c.backing, {200, 160}, {100, 80}),
              c.expected)
        << c.scale << " " << c.backing;
}

}  // namespace
