/*
 * Drives a CursorToolStack by tag and by key, and checks the current tool, the list of earlier
 * tools and what its three callbacks report. The fixture's lambdas only record those reports.
 * ToolKeys is built on the same stack, so a tool lent by a key and one chosen by tag compete for
 * the same current tool. Each fixture test starts with a fresh stack whose tool is the hand, and
 * the steps inside a test build on each other. The last two tests cover the free functions for the
 * straightening angle and the pinch scale.
 */
#include "app/imagewindow/cursor_tools.h"

#include <gtest/gtest.h>

namespace {

class CursorToolsTest : public ::testing::Test {
 protected:
  // The lambdas write to members declared after tools_, so they may run only once the fixture is
  // fully constructed.
  CursorToolStack tools_{{[this](int segment) { segments_.push_back(segment); },
                          [this](ToolButtons b) { buttons_.push_back(b); },
                          [this] { ++redraws_; }}};
  std::vector<int> segments_;
  std::vector<ToolButtons> buttons_;
  int redraws_ = 0;
};

TEST_F(CursorToolsTest, TheStackReturnsToEarlierMainTools) {
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  tools_.selectCursorTool(4071);
  tools_.selectCursorTool(4072);
  tools_.selectCursorTool(4077);  // tone-curve black-point dropper: no segment, no panel call
  EXPECT_EQ(tools_.toolCursor(), kToolToneCurveBlackPtDropper);
  // Oldest first: the hand (1) was current when 4071 came, the arrow (0) when 4072 came and the
  // hand again when 4077 came. The current tool is not in the list.
  EXPECT_EQ(tools_.previousTools(), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(segments_, (std::vector<int>{0, 1}));
  tools_.selectCursorTool(4086);  // a dropper is never pushed
  EXPECT_EQ(tools_.previousTools().size(), 3u);
  // Each return takes the newest entry off 1, 0, 1, so the tools come back as hand, arrow, hand
  // and the stack is then empty.
  tools_.selectLastCursorTool();
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  tools_.selectLastCursorTool();
  EXPECT_EQ(tools_.toolCursor(), kToolArrow);
  tools_.selectLastCursorTool();
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  // Falling back to the arrow still reports the buttons once; the call after it changes no tool
  // and must report nothing, hence one more call in total.
  const size_t calls = buttons_.size();
  tools_.selectLastCursorTool();  // empty stack: the arrow
  EXPECT_EQ(tools_.toolCursor(), kToolArrow);
  tools_.selectLastCursorTool();  // empty stack, arrow current: nothing
  EXPECT_EQ(buttons_.size(), calls + 1);
}

TEST_F(CursorToolsTest, TagsSegmentsAndPanelButtons) {
  struct Case {
    int32_t tag;
    int32_t tool;
    int segment;  // -1: untouched
    ToolButtons buttons;
  };
  const Case cases[] = {{4071, kToolArrow, 0, ToolButtons::kOff},
                        {4072, kToolHand, 1, ToolButtons::kOff},
                        {4073, kToolWhiteBalanceDropper, 2, ToolButtons::kWhiteBalanceDropper},
                        {4074, kToolInactive, -1, ToolButtons::kOff},
                        {4075, kToolCrop, 3, ToolButtons::kCrop},
                        {4076, kToolStraighten, 4, ToolButtons::kStraighten},
                        {9999, kToolArrow, -1, ToolButtons::kOff}};
  // All cases run on one stack, so the records are emptied before each. Every selection must
  // report the buttons exactly once, even when they are off.
  for (const Case& c : cases) {
    segments_.clear();
    buttons_.clear();
    tools_.selectCursorTool(c.tag);
    EXPECT_EQ(tools_.toolCursor(), c.tool) << c.tag;
    EXPECT_EQ(segments_, c.segment < 0 ? std::vector<int>{} : std::vector<int>{c.segment});
    EXPECT_EQ(buttons_, std::vector<ToolButtons>{c.buttons}) << c.tag;
  }
  // The way back from segment to tag; a segment outside the known ones, such as 7, falls back to
  // the arrow's tag.
  const std::pair<int, int32_t> segments[] = {{0, 4071}, {1, 4072}, {2, 4073},
                                              {3, 4075}, {4, 4076}, {7, 4071}};
  for (const auto& [segment, tag] : segments)
    EXPECT_EQ(CursorToolStack::tagForSegment(segment), tag) << segment;
}

// Both entering and leaving the crop tool redraw, while a change between two other tools does not,
// so the count stays at 2 at the end.
TEST_F(CursorToolsTest, TheCropToolRedrawsOnAndOff) {
  tools_.selectCursorTool(4075);
  EXPECT_EQ(redraws_, 1);
  tools_.selectCursorTool(4073);
  EXPECT_EQ(redraws_, 2);
  tools_.selectCursorTool(4071);
  EXPECT_EQ(redraws_, 2);
}

TEST_F(CursorToolsTest, SpaceBarLendsTheHandAndGivesTheToolBack) {
  ToolKeys keys(tools_);
  tools_.selectCursorTool(4075);
  keys.spaceDown();
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  keys.spaceDown();  // auto-repeat
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  // The repeated press must not record the lent hand as the tool to give back, or the release
  // would leave the hand here.
  keys.spaceUp();
  EXPECT_EQ(tools_.toolCursor(), kToolCrop);
  // A curve dropper is not swapped.
  tools_.selectCursorTool(4080);
  keys.spaceDown();
  EXPECT_EQ(tools_.toolCursor(), kToolToneCurvePtDropper);
  keys.spaceUp();
  EXPECT_EQ(tools_.toolCursor(), kToolToneCurvePtDropper);
  // A tool chosen while the space bar is held stays.
  tools_.selectCursorTool(4071);
  keys.spaceDown();
  // The arrow was remembered at the press; putting it back at the release would undo this newer
  // choice.
  tools_.selectCursorTool(4076);
  keys.spaceUp();
  EXPECT_EQ(tools_.toolCursor(), kToolStraighten);
}

TEST_F(CursorToolsTest, ModifierKeysTurnTheHandIntoTheZoomTools) {
  ToolKeys keys(tools_);
  // The arguments are Option, then Command. The result tells whether the tool changed.
  EXPECT_TRUE(keys.flagsChanged(false, true));
  EXPECT_EQ(tools_.toolCursor(), kToolZoomIn);
  EXPECT_TRUE(keys.flagsChanged(true, true));  // Option wins over Command
  EXPECT_EQ(tools_.toolCursor(), kToolZoomOut);
  // Option alone still asks for zooming out, which is already current, so nothing changes and the
  // result is false.
  EXPECT_FALSE(keys.flagsChanged(true, false));
  EXPECT_TRUE(keys.flagsChanged(false, false));
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
  tools_.selectCursorTool(4075);
  EXPECT_FALSE(keys.flagsChanged(false, true));
  EXPECT_EQ(tools_.toolCursor(), kToolCrop);
  // Leaving the view with a zoom tool gives the hand.
  tools_.selectCursorTool(4085);
  tools_.dropZoomTool();
  EXPECT_EQ(tools_.toolCursor(), kToolHand);
}

TEST(StraightenAngleTest, TheLinesDeviationFromTheNearestAxis) {
  struct Case {
    double dx, dy;
    std::optional<float> degrees;
  };
  // The exact angle for 100 by 10 is about 5.7106 degrees, so the 1e-4 tolerance below holds only
  // if the result is rounded to hundredths. A steep line is measured from the vertical, with the
  // opposite sign. The 3 by 3 line gives no angle although it is longer than the 4 by 0 one, so
  // the limit applies to the larger component and not to the length.
  const Case cases[] = {{100, 10, 5.71f},  {10, 100, -5.71f}, {-100, 10, -5.71f},
                        {100, -10, -5.71f}, {3, 3, std::nullopt}, {4, 0, 0.0f},
                        {0, -50, 0.0f},    {100, 100, 45.0f}};
  for (const Case& c : cases) {
    const auto angle = straightenAngle(20, 30, 20 + c.dx, 30 + c.dy);
    // Stops the test when only one side has a value, so the expected angle is never read while
    // empty.
    ASSERT_EQ(angle.has_value(), c.degrees.has_value()) << c.dx << "," << c.dy;
    if (angle) {
      EXPECT_NEAR(*angle, *c.degrees, 1e-4) << c.dx << "," << c.dy;
    }
  }
}

TEST(PinchScaleTest, ScalesWithinTheLadderLimits) {
  EXPECT_FLOAT_EQ(pinchScale(0.5, 1.0f).value(), 1.5f);
  EXPECT_FLOAT_EQ(pinchScale(0.5, 60.0f).value(), 64.0f);
  EXPECT_FALSE(pinchScale(0.004, 1.0f));
  EXPECT_FALSE(pinchScale(0, 1.0f));
  EXPECT_FLOAT_EQ(pinchScale(-0.99, 0.5f).value(), 0.01f);
}

}  // namespace
