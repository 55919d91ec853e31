/*
 * Checks how a thumbnail is fitted, cut and turned in a view. setImage() stores the size,
 * orientation and ratios in a State, and drawing() turns that state and a view size into a plan
 * with a frame, an optional clip and a transform. The state lives on between images, so some tests
 * set several images on the same one.
 */
#include "app/imagewindow/thumb_image_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace thumb_image_layout;
using image_view_geometry::Point;

TEST(ThumbImageLayoutTest, AThumbnailOfAnotherShapeIsCutToTheFullImages) {
  State state;
  setImage(state, {160, 120}, 1, 1.5f);
  EXPECT_FLOAT_EQ(state.imageAspectRatio, 1.33f);
  EXPECT_FLOAT_EQ(state.mainImageAspectRatio, 1.5f);
  const auto plan = drawing(state, {200, 200});
  ASSERT_TRUE(plan);
  // The scale is 200 / 160 = 1.25, so the height is 150 and 25 points stay free above and below.
  EXPECT_EQ(plan->frame, (Rect{0, 25, 200, 150}));
  ASSERT_TRUE(plan->clip);
  // A 1.5 shape 200 wide is 133.33 high, from 33.33 to 166.67; the clip lies just inside that.
  EXPECT_EQ(*plan->clip, (Rect{0, 34, 200, 131}));
  EXPECT_EQ(plan->turn, image_view_geometry::Affine{});
}

TEST(ThumbImageLayoutTest, TheFullImagesRatioIsTakenOnTheThumbnailsSide) {
  struct Case {
    Size thumbnail;
    float main;
    float taken;
  };
  // A main ratio on the other side of 1 is inverted: 0.75 becomes 1.33 for a landscape thumbnail,
  // and 1.5 becomes 0.66 for a portrait one.
  const Case cases[] = {
      {{160, 120}, 0.75f, 1.33f}, {{120, 160}, 1.5f, 0.66f}, {{120, 160}, 0.66f, 0.66f}};
  for (const Case& c : cases) {
    State state;
    setImage(state, c.thumbnail, 1, c.main);
    EXPECT_NEAR(state.mainImageAspectRatio, c.taken, 0.01) << c.main;
  }
}

TEST(ThumbImageLayoutTest, ThePortraitCutNarrowsAndTheBorderedShapeInsetsIt) {
  State state;
  setImage(state, {100, 200}, 1, 0.25f);  // a 0.5 thumbnail for a 0.25 image
  auto plan = drawing(state, {200, 200});
  ASSERT_TRUE(plan && plan->clip);
  EXPECT_EQ(plan->frame, (Rect{50, 0, 100, 200}));
  // Half as wide, centred and moved 2 to the right.
  EXPECT_EQ(*plan->clip, (Rect{77, 0, 50, 200}));
  setImage(state, {160, 120}, 1, 1.504f);
  EXPECT_FLOAT_EQ(state.nikonOffset, 3);
  plan = drawing(state, {200, 200});
  ASSERT_TRUE(plan && plan->clip);
  // The offset of 3 comes off both the left and the right: 200 - 6 = 194.
  EXPECT_EQ(*plan->clip, (Rect{3, 36, 194, 128}));
  // The inset stays for the thumbnails that follow.
  setImage(state, {160, 120}, 1, 1.5f);
  EXPECT_FLOAT_EQ(state.nikonOffset, 3);
}

TEST(ThumbImageLayoutTest, OrientationsTurnAboutTheFramesCentre) {
  // Where the frame's top left and top right corners go, in a 200 x 200 view of a 160 x 120
  // thumbnail (frame 0, 25, 200, 150; k = 0.75).
  struct Case {
    int32_t orientation;
    Point topLeft, topRight;
  };
  // Quarter turns shrink the 200 x 150 frame by k to 150 x 112.5 before turning it. Around the
  // centre (100, 100) it then spans 43.75 to 156.25 across and 25 to 175 down. Orientation 9 is
  // outside the known values and acts like 1.
  const Case cases[] = {
      {1, {0, 25}, {200, 25}},         {2, {200, 25}, {0, 25}},
      {3, {200, 175}, {0, 175}},       {4, {0, 175}, {200, 175}},
      {5, {156.25, 175}, {156.25, 25}}, {6, {156.25, 25}, {156.25, 175}},
      {7, {43.75, 25}, {43.75, 175}},   {8, {43.75, 175}, {43.75, 25}},
      {9, {0, 25}, {200, 25}},
  };
  for (const Case& c : cases) {
    State state;
    setImage(state, {160, 120}, c.orientation, 1.33f);
    const auto plan = drawing(state, {200, 200});
    ASSERT_TRUE(plan);
    // The main ratio 1.33 equals the thumbnail's ratio after its cut to two decimals, so there is
    // nothing to clip.
    EXPECT_FALSE(plan->clip) << c.orientation;
    const Point left = plan->turn.map({0, 25}), right = plan->turn.map({200, 25});
    EXPECT_NEAR(left.x, c.topLeft.x, 1e-9) << c.orientation;
    EXPECT_NEAR(left.y, c.topLeft.y, 1e-9) << c.orientation;
    EXPECT_NEAR(right.x, c.topRight.x, 1e-9) << c.orientation;
    EXPECT_NEAR(right.y, c.topRight.y, 1e-9) << c.orientation;
  }
}

TEST(ThumbImageLayoutTest, ThePlaceholderIsUprightWholeAndNothingIsDrawnWithoutPixels) {
  State state;
  setImage(state, {160, 120}, 6, 1.5f);
  setImageToGeneric(state, {128, 128});
  // The placeholder must not inherit the turn of 6 or the 1.5 shape of the image before it.
  EXPECT_EQ(state.imageOrientation, 1);
  const auto plan = drawing(state, {64, 64});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->frame, (Rect{0, 0, 64, 64}));
  EXPECT_FALSE(plan->clip);
  EXPECT_FALSE(drawing(state, {0, 64}));
  setImage(state, {0, 120}, 1, 1.5f);
  EXPECT_FALSE(drawing(state, {64, 64}));
  // An unknown full-image shape cuts nothing.
  setImage(state, {160, 120}, 1, 0);
  ASSERT_TRUE(drawing(state, {64, 64}));
  EXPECT_FALSE(drawing(state, {64, 64})->clip);
}

}  // namespace
