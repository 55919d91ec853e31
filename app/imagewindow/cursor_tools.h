#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The preview's cursor tools; menu items and panel buttons carry the tag 4071 plus the code.
enum QVCursorTool : int32_t {
  kToolArrow = 0,
  kToolHand = 1,
  kToolWhiteBalanceDropper = 2,
  kToolInactive = 3,
  kToolCrop = 4,
  kToolStraighten = 5,
  kToolToneCurveBlackPtDropper = 6,
  kToolToneCurveGrayPtDropper = 7,
  kToolToneCurveWhitePtDropper = 8,
  kToolToneCurvePtDropper = 9,
  kToolCurveBlackPtDropper = 10,
  kToolCurveGrayPtDropper = 11,
  kToolCurveWhitePtDropper = 12,
  kToolCurvePtDropper = 13,
  kToolZoomIn = 14,
  kToolZoomOut = 15,
};
inline constexpr int32_t kCursorToolTagBase = 4071;
inline constexpr int32_t kNoToolSegment = -1;

// The dropper tools 2 and 6 to 13, whose click picks a colour at an image point.
bool isDropperTool(int32_t tool);

// The settings panel's tool buttons as the tools are chosen.
enum class ToolButtons { kOff, kWhiteBalanceDropper, kCrop, kStraighten };

// Where the preview's tools send their results (the window and the settings panel).
struct PreviewToolLinks {
  std::function<void(int segment)> selectSegment;
  std::function<void(ToolButtons)> settingsPanelTools;
  // A dropper tool's click at an image pixel (x from the left, y from the top); the curve
  // droppers read one channel unless Alt is held.
  std::function<void(int32_t tool, double x, double y, bool singleChannel)> dropperClick;
  // A straighten line drawn: degrees to add to the straighten angle.
  std::function<void(float degrees)> offsetRotationBy;
  // The crop box after a drag, in backing pixels, and its size text.
  std::function<void(double x, double y, double width, double height)> setCropRect;
  std::function<void(const std::string&)> setCroppedSizeText;
  // Short side over long side for a crop constraint code; 0 for none.
  std::function<float(int32_t code)> constrainCropRatioForTag;
};

// The current tool and the stack of earlier main tools (codes 0 to 5).
class CursorToolStack {
 public:
  struct Links {
    std::function<void(int segment)> selectSegment;  // the toolbar's tool control
    std::function<void(ToolButtons)> settingsPanel;  // the panel's matching buttons
    std::function<void()> redraw;                    // the crop box comes or goes
  };
  explicit CursorToolStack(Links links) : links_(std::move(links)) {}

  // The tag a tool control's segment stands for (segments 1 to 4; anything else the arrow).
  static int32_t tagForSegment(int segment);

  void selectCursorTool(int32_t tag);
  void selectLastCursorTool();
  // Leaving the view with a zoom tool turns it into the hand, without the selection steps.
  void dropZoomTool();
  int32_t toolCursor() const { return toolCursor_; }
  const std::vector<int32_t>& previousTools() const { return previousCursorList_; }

 private:
  // Makes `tool` current with its segment and panel call; no push.
  void apply(int32_t tool);

  Links links_;
  int32_t toolCursor_ = kToolHand;
  int32_t lastToolCursor_ = kToolHand;
  std::vector<int32_t> previousCursorList_;
};

// The space bar and the modifier keys over the preview.
class ToolKeys {
 public:
  explicit ToolKeys(CursorToolStack& tools) : tools_(tools) {}
  // Space pressed: an arrow, dropper, crop or straighten tool gives way to the hand.
  void spaceDown();
  // Space released: the tool that gave way comes back, unless the user changed tools.
  void spaceUp();
  // Modifier keys changed while the pointer is in the view; true when they chose a tool.
  bool flagsChanged(bool option, bool command);

 private:
  CursorToolStack& tools_;
  int32_t cursorToolPriorToSpaceKeySwap_ = kCursorToolTagBase + kToolHand;
};

// The angle of a straighten line, in (-45, 45] to 0.01 degree, from its ends in view points
// (y upward); nullopt for a line of 3 points or less in both directions.
std::optional<float> straightenAngle(double startX, double startY, double endX, double endY);

// The scale a pinch of magnification m asks for from `scale`; nullopt when it changes by
// 0.005 or less.
std::optional<float> pinchScale(double magnification, float scale);
