#include "engine/preview_geometry.h"

#include <gtest/gtest.h>

namespace {

ImageViewState view_of(float rotation, bool fh = false, bool fv = false) {
  ImageViewState v;
  v.frame = {0, 0, 1000, 800};
  v.visibleRect = {100, 50, 300, 200};
  v.scale = 1.0f;
  v.rotationDegrees = rotation;
  v.flippedHorizontal = fh;
  v.flippedVertical = fv;
  v.fullImageWidth = 1000;
  v.fullImageHeight = 800;
  return v;
}

void expect_rect(const ViewRect& got, const ViewRect& want) {
  EXPECT_NEAR(got.x, want.x, 1e-6);
  EXPECT_NEAR(got.y, want.y, 1e-6);
  EXPECT_NEAR(got.width, want.width, 1e-6);
  EXPECT_NEAR(got.height, want.height, 1e-6);
}

TEST(VisibleSourceRect, RightAnglesWithoutFlips) {
  const struct {
    float rotation;
    ViewRect want;
  } cases[] = {
      {0, {100, 550, 300, 200}},
      {90, {550, 600, 200, 300}},
      {180, {600, 50, 300, 200}},
      {270, {50, 100, 200, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    expect_rect(visibleSourceRect(view_of(c.rotation)), c.want);
  }
}

TEST(VisibleSourceRect, GeneralMappingAtZeroAgreesWithTheDirectOne) {
  // A vertical flip of the whole image mirrors y inside the scaled image.
  expect_rect(visibleSourceRect(view_of(0, false, true)), {100, 50, 300, 200});
  expect_rect(visibleSourceRect(view_of(0, true, false)), {600, 550, 300, 200});
}

TEST(VisibleSourceRect, OneFlipMirrorsTheRotation) {
  // A horizontal flip at 30 degrees maps as 330 degrees. With both flips the angle is kept, so
  // undoing the vertical flip of that mapping must give the same rectangle.
  const ViewRect one = visibleSourceRect(view_of(30, true, false));
  ViewRect both = visibleSourceRect(view_of(330, true, true));
  both.y = 800 - (both.y + both.height);
  expect_rect(one, both);
  EXPECT_GT(one.width, 0);
  EXPECT_GT(one.height, 0);
  const ViewRect unflipped = visibleSourceRect(view_of(30, false, true));
  EXPECT_FALSE(one == unflipped);
}

TEST(VisibleSourceRect, NegativeRotationWithAFlipHasNoArea) {
  const ViewRect r = visibleSourceRect(view_of(-10, true, false));
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 0);
}

TEST(PostedViewState, SmallOrUnscaledViewsGetNoVisibleRender) {
  ImageViewState fit = view_of(0);
  fit.scale = -1.0f;
  EXPECT_EQ(postedViewState(fit).scale, 0.0f);
  EXPECT_EQ(postedViewState(fit).visSrcRect, ViewRect{});

  ImageViewState small = view_of(0);
  small.scale = 0.25f;  // 250 x 200 scaled
  EXPECT_EQ(postedViewState(small).visibleRect, ViewRect{});
  small.fullImageWidth = 1400;  // 350 wide: one side is large enough
  EXPECT_EQ(postedViewState(small).scale, 0.25f);

  const PostedViewState normal = postedViewState(view_of(90));
  EXPECT_EQ(normal.scale, 1.0f);
  expect_rect(normal.visSrcRect, {550, 600, 200, 300});
  EXPECT_EQ(normal.visibleRect, (ViewRect{100, 50, 300, 200}));
}

TEST(FullPreviewSize, AboutThreeHundredThousandPixelsWithEvenSides) {
  const struct {
    uint64_t w, h;
    PreviewSize want;
  } cases[] = {
      {6000, 4000, {680, 454}}, {4000, 6000, {454, 680}}, {320, 240, {640, 480}},
      {640, 480, {640, 480}},   {0, 480, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(fullPreviewSize(c.w, c.h), c.want);
  }
}

TEST(VisiblePreviewArea, ClipsScalesAndEvensTheTarget) {
  // Half scale of a 301 x 200 region: 150.5 rounds away to 151, made even.
  VisiblePreviewArea a = visiblePreviewArea({10, 20, 301, 200}, 0.5, 1000, 800);
  EXPECT_EQ(a.targetWidth, 152u);
  EXPECT_EQ(a.targetHeight, 100u);

  // Past the right and bottom edges, from a negative origin.
  a = visiblePreviewArea({-5, 700, 2000, 300}, 2.0, 1000, 800);
  EXPECT_EQ(a.originX, 0);
  EXPECT_EQ(a.originY, 700);
  EXPECT_EQ(a.clippedWidth, 1000);
  EXPECT_EQ(a.clippedHeight, 100);
  EXPECT_EQ(a.targetWidth, 1000u);  // zoomed in: 1:1 source pixels
  EXPECT_EQ(a.targetHeight, 100u);

  a = visiblePreviewArea({0, 0, 0, 0}, 1.0, 1000, 800);
  EXPECT_EQ(a.targetWidth, 0u);
  EXPECT_EQ(a.targetHeight, 0u);
}

}  // namespace
