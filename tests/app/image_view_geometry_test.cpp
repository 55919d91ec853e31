/*
 * Checks the arithmetic that sizes the image view and keeps its visible part in place while
 * zooming. Sizes and origins go in as plain values, so no window is needed.
 */
#include "app/image_view_geometry.h"

#include <gtest/gtest.h>

#include "app/document_metadata.h"

namespace {

using namespace image_view_geometry;

TEST(ImageViewGeometryTest, FrameFollowsScaleAndBacking) {
  const QVSize rotated = document_metadata::rotatedSize({6000, 4000}, 90);
  EXPECT_EQ(rotated, (QVSize{4000, 6000}));
  // Scale is applied and the backing factor divided out: 4000 * 0.25 / 2 = 500.
  EXPECT_EQ(frameSize(rotated, 0.25f, 2), (QVSize{500, 750}));
  EXPECT_EQ(frameSize({3, 5}, 0.5f, 1), (QVSize{2, 3}));  // halves round away from zero
}

TEST(ImageViewGeometryTest, ZoomingKeepsTheCentre) {
  // The visible centre x is 100 + 200 = 300; doubling the frame moves it to 600, so the origin
  // becomes 400.
  const Origin origin = keepCentre({1000, 800}, {2000, 1600}, {100, 50}, {400, 300});
  EXPECT_EQ(origin.x, 2 * (100 + 200) - 200);
  EXPECT_EQ(origin.y, 2 * (50 + 150) - 150);
  const Origin unchanged = keepCentre({0, 0}, {2000, 1600}, {7, 9}, {400, 300});
  EXPECT_EQ(unchanged.x, 7);
}

TEST(ImageViewGeometryTest, RelativeCentre) {
  const Origin centre = relativeCentre({150, 100}, {300, 200}, 0.5f, {1200, 800});
  EXPECT_DOUBLE_EQ(centre.x, (300 + 300) / 1200.0);
  EXPECT_DOUBLE_EQ(centre.y, (200 + 200) / 800.0);
}

}  // namespace
