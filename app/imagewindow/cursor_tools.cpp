/*
 * Keeps the preview's current tool with a stack of earlier ones, and works out what keys, a
 * straighten line and a pinch ask for. Choices arrive at selectCursorTool as tags; main tools then
 * pass through apply, which tells the toolbar and the panel. ToolKeys acts on the same
 * CursorToolStack by reference, so the stack must outlive it.
 */
#include "app/imagewindow/cursor_tools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kLastMainTool = kToolStraighten;
constexpr double kLeastStraightenPoints = 3;
constexpr float kLeastPinchStep = 0.005f;
constexpr float kSmallestScale = 0.01f, kLargestScale = 64.0f;

int32_t tagOf(int32_t tool) { return kCursorToolTagBase + tool; }

}  // namespace

bool isDropperTool(int32_t tool) {
  return tool == kToolWhiteBalanceDropper ||
         (tool >= kToolToneCurveBlackPtDropper && tool <= kToolCurvePtDropper);
}

int32_t CursorToolStack::tagForSegment(int segment) {
  switch (segment) {
    case 1:
      return tagOf(kToolHand);
    case 2:
      return tagOf(kToolWhiteBalanceDropper);
    case 3:
      return tagOf(kToolCrop);
    case 4:
      return tagOf(kToolStraighten);
    default:
      return tagOf(kToolArrow);
  }
}

void CursorToolStack::apply(int32_t tool) {
  struct Choice {
    int segment;
    ToolButtons buttons;
  };
  // Segments and panel buttons of the main tools, by code.
  static constexpr Choice kChoices[] = {{0, ToolButtons::kOff},
                                        {1, ToolButtons::kOff},
                                        {2, ToolButtons::kWhiteBalanceDropper},
                                        {kNoToolSegment, ToolButtons::kOff},
                                        {3, ToolButtons::kCrop},
                                        {4, ToolButtons::kStraighten}};
  // Any other code falls back to the arrow without touching the toolbar, which also keeps the
  // index into kChoices in range.
  if (tool < kToolArrow || tool > kLastMainTool) {
    toolCursor_ = kToolArrow;
    links_.settingsPanel(ToolButtons::kOff);
    return;
  }
  const Choice& choice = kChoices[tool];
  if (choice.segment != kNoToolSegment) links_.selectSegment(choice.segment);
  toolCursor_ = tool;
  links_.settingsPanel(choice.buttons);
  if (tool == kToolCrop) links_.redraw();
}

void CursorToolStack::selectCursorTool(int32_t tag) {
  // Droppers and zoom tools from code 6 up are not pushed, so going back always lands on a main
  // tool.
  if (toolCursor_ >= kToolArrow && toolCursor_ <= kLastMainTool)
    previousCursorList_.push_back(toolCursor_);
  const int32_t was = toolCursor_;
  const int32_t tool = tag - kCursorToolTagBase;
  // The curve droppers and zoom tools have no segment and no panel call.
  if (tool >= kToolToneCurveBlackPtDropper && tool <= kToolZoomOut)
    toolCursor_ = tool;
  else
    apply(tool);
  // apply redraws when the crop tool arrives; this redraws when it leaves, hence the code saved
  // before the change.
  if (was == kToolCrop) links_.redraw();
}

void CursorToolStack::selectLastCursorTool() {
  if (previousCursorList_.empty()) {
    lastToolCursor_ = kToolArrow;
  } else {
    lastToolCursor_ = previousCursorList_.back();
    previousCursorList_.pop_back();
  }
  // The entry is used up even when it names the current tool.
  if (lastToolCursor_ == toolCursor_) return;
  const int32_t was = toolCursor_;
  apply(lastToolCursor_);
  if (was == kToolCrop) links_.redraw();
}

void CursorToolStack::dropZoomTool() {
  if (toolCursor_ == kToolZoomIn || toolCursor_ == kToolZoomOut) toolCursor_ = kToolHand;
}

void ToolKeys::spaceDown() {
  const int32_t tool = tools_.toolCursor();
  // The hand is not among these, so repeated key events while space is held do not overwrite the
  // saved tag.
  if (tool != kToolArrow && tool != kToolWhiteBalanceDropper && tool != kToolCrop &&
      tool != kToolStraighten)
    return;
  cursorToolPriorToSpaceKeySwap_ = tagOf(tool);
  tools_.selectCursorTool(tagOf(kToolHand));
}

void ToolKeys::spaceUp() {
  if (tools_.toolCursor() != kToolHand || cursorToolPriorToSpaceKeySwap_ == tagOf(kToolHand))
    return;
  tools_.selectCursorTool(cursorToolPriorToSpaceKeySwap_);
  // The hand's tag means that no swap is pending, so a second release does nothing.
  cursorToolPriorToSpaceKeySwap_ = tagOf(kToolHand);
}

bool ToolKeys::flagsChanged(bool option, bool command) {
  std::optional<int32_t> tool;
  // Option wins when both keys are held. Tools other than the hand and the two zoom tools ignore
  // the modifiers.
  switch (tools_.toolCursor()) {
    case kToolHand:
      if (option)
        tool = kToolZoomOut;
      else if (command)
        tool = kToolZoomIn;
      break;
    case kToolZoomOut:
      if (!option) tool = command ? kToolZoomIn : kToolHand;
      break;
    case kToolZoomIn:
      tool = option ? kToolZoomOut : kToolHand;
      break;
    default:
      break;
  }
  if (tool) tools_.selectCursorTool(tagOf(*tool));
  return tool.has_value();
}

std::optional<float> straightenAngle(double startX, double startY, double endX, double endY) {
  const double dx = endX - startX, dy = endY - startY;
  if (!(std::abs(dx) > kLeastStraightenPoints) && !(std::abs(dy) > kLeastStraightenPoints))
    return std::nullopt;
  constexpr double pi = std::numbers::pi;
  double a = 0;
  // atan covers only half a turn, so the other quadrants are added back. The angle is then never
  // negative, which the rounding by + 0.5 and truncation needs.
  if (dx == 0)
    a = dy > 0 ? pi / 2 : dy < 0 ? 3 * pi / 2 : 0;
  else if (dy == 0)
    a = dx > 0 ? 0 : pi;
  else if (dx < 0)
    a = std::atan(dy / dx) + pi;
  else
    a = std::atan(dy / dx) + (dy < 0 ? 2 * pi : 0);
  // Hundredths of a degree, folded into one quarter turn.
  const int64_t n = int64_t(a * 180 / pi * 100 + 0.5) % 9000;
  float v = float(n) / 100;
  // A line at 100 degrees folds to 10, and one at 80 becomes -10, so the result is measured from
  // the nearer axis, horizontal or vertical.
  if (v > 45) v = -(90 - v);
  return v;
}

std::optional<float> pinchScale(double magnification, float scale) {
  if (magnification == 0) return std::nullopt;
  const float wanted =
      std::clamp(float((magnification + 1) * scale), kSmallestScale, kLargestScale);
  // At scale 0.5 a magnification of 0.2 asks for 0.6. At 64 a further spread is clamped back to 64
  // and gives nothing.
  if (!(std::abs(wanted - scale) > kLeastPinchStep)) return std::nullopt;
  return wanted;
}
