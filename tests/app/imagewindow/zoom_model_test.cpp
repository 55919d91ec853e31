/*
 * Follows one ZoomModel through steps, typed scales, fitting and actual size. The model holds a
 * scale and a fit flag, and also remembers what actualSize should return to. Calls that return a
 * bool report whether to beep.
 */
#include "app/imagewindow/zoom_model.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomModelTest, StepsFollowTheLadder) {
  ZoomModel zoom;
  zoom.scaleImageTo(0.5f);
  for (float expected : {0.66f, 1.0f, 2.0f, 3.0f}) {
    EXPECT_FALSE(zoom.zoomIn());
    EXPECT_EQ(zoom.scale(), expected);
  }
  for (float expected : {2.0f, 1.0f, 0.66f, 0.5f, 0.33f}) {
    zoom.zoomOut();
    EXPECT_EQ(zoom.scale(), expected);
  }
  // Every step up from the bottom visits the whole ladder, with no 0.07 and nothing between
  // 1 and 2.
  zoom.scaleImageTo(0.01f);
  // Starts at 1 because the scale already stands on rung 0.
  for (size_t i = 1; i < ZoomModel::kLadder.size(); ++i) {
    zoom.zoomIn();
    EXPECT_EQ(zoom.scale(), ZoomModel::kLadder[i]);
  }
  EXPECT_FALSE(zoom.zoomIn());  // at 64: stays, no beep
  EXPECT_EQ(zoom.scale(), 64.0f);
}

TEST(ZoomModelTest, AnOffLadderScaleStepsToItsNeighbours) {
  ZoomModel zoom;
  // 0.7 lies between the rungs 0.66 and 1.0, so a step goes to the nearer rung on that side, not
  // past it.
  zoom.scaleImageTo(0.7f);
  zoom.zoomIn();
  EXPECT_EQ(zoom.scale(), 1.0f);
  zoom.scaleImageTo(0.7f);
  zoom.zoomOut();
  EXPECT_EQ(zoom.scale(), 0.66f);
}

TEST(ZoomModelTest, OutOfRangeScalesAreClampedWithABeep) {
  ZoomModel zoom;
  EXPECT_TRUE(zoom.scaleImageTo(70.0f));
  EXPECT_EQ(zoom.scale(), 64.0f);
  EXPECT_TRUE(zoom.scaleImageTo(0.001f));
  EXPECT_EQ(zoom.scale(), 0.01f);
}

TEST(ZoomModelTest, ActualSizeTogglesBackToFitOrToTheTypedScale) {
  ZoomModel zoom;
  EXPECT_TRUE(zoom.scaleToFitMode());
  zoom.scaleToFit(0.25f);
  EXPECT_EQ(zoom.scale(), 0.25f);
  EXPECT_TRUE(zoom.scaleToFitMode());
  // The argument is the current fit scale, used only when toggling back to fit.
  zoom.actualSize(0.25f);
  EXPECT_EQ(zoom.scale(), 1.0f);
  EXPECT_FALSE(zoom.scaleToFitMode());
  zoom.actualSize(0.3f);  // back to fitting, at today's fit
  EXPECT_EQ(zoom.scale(), 0.3f);
  EXPECT_TRUE(zoom.scaleToFitMode());

  zoom.scaleImageTo(3.0f);
  zoom.actualSize(0.3f);
  EXPECT_EQ(zoom.scale(), 1.0f);
  // The typed 3.0 returns, not the fit of 0.3.
  zoom.actualSize(0.3f);
  EXPECT_EQ(zoom.scale(), 3.0f);
}

TEST(ZoomModelTest, FitWithoutADocumentOnlyEntersFitMode) {
  ZoomModel zoom;
  zoom.scaleImageTo(2.0f);
  // A fit of 0 means there is nothing to fit, so the scale stays.
  zoom.scaleToFit(0);
  EXPECT_EQ(zoom.scale(), 2.0f);
  EXPECT_TRUE(zoom.scaleToFitMode());
}

TEST(ZoomModelTest, FitScale) {
  // The tighter side wins: 1600 / 6000 is 0.267 and 1000 / 4000 is 0.25.
  EXPECT_FLOAT_EQ(fit_scale(1600, 1000, 6000, 4000), 0.25f);
  EXPECT_FLOAT_EQ(fit_scale(1600, 1000, 4000, 6000), 1000.0f / 6000.0f);
  EXPECT_EQ(fit_scale(0, 1000, 6000, 4000), 0.0f);
}

}  // namespace
