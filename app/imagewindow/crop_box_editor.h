#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/imagewindow/crop_window_port.h"

// The crop box as the preview edits it: held in points of the rotated image at scale 1 (image
// pixels over the backing factor), origin at its bottom left, y upward. While the mouse is
// down the editor changes its own copy; when the drag ends the box is reported once, in
// backing pixels, to the settings panel.
struct CropRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
  bool empty() const { return !(width > 0) || !(height > 0); }
};

// Knob numbers in view coordinates; 0 is none.
enum CropKnob : int32_t {
  kNoKnob = 0,
  kKnobBottomLeft = 1,
  kKnobBottom = 2,
  kKnobBottomRight = 3,
  kKnobLeft = 4,
  kKnobRight = 5,
  kKnobTopLeft = 6,
  kKnobTop = 7,
  kKnobTopRight = 8,
};

class CropBoxEditor {
 public:
  struct Links {
    std::function<void(const std::string&)> setCroppedSizeText;
    std::function<void(const CropRect& backingPixels)> setCropRect;  // the settings panel
    std::function<void()> redraw;
    std::function<void(double x, double y)> scrollToVisible;  // view points, y upward
    // Short side over long side for a constraint code (the settings panel); 0 for none.
    std::function<float(int32_t code)> constrainCropRatioForTag;
  };
  // A view point: x from the left, y upward from the bottom.
  struct Point {
    double x = 0, y = 0;
  };
  explicit CropBoxEditor(Links links) : links_(std::move(links)) {}

  // The rotated image in pixels, the backing factor and the view's scale.
  void setGeometry(double rotatedWidth, double rotatedHeight, double backing, float scale);
  // Short side over long side (0.6667 for 2:3); 0 leaves the box free.
  void setConstrainRatio(float ratio) { constrainCropToRatio_ = ratio; }
  float constrainRatio() const { return constrainCropToRatio_; }

  const CropRect& cropRect() const { return cropRect_; }
  // The crop of the shown settings, `pixels` in backing pixels: a new constraint code (the
  // custom one every time) takes its ratio and shrinks the box to it from its origin; crop off
  // empties the box. The box is then stored as by setCropRect.
  void setupCrop(bool show, int32_t constrainType, const QVRect& pixels);
  // Clamps into the rotated image, stores, shows the size and reports unless dragging; an
  // unchanged box does nothing.
  void setCropRect(const CropRect& rect);
  bool knobsHidden() const { return cropKnobsHidden_; }
  bool dragging() const { return drag_ != Drag::kNone; }

  static int32_t flipCropKnob(int32_t knob, bool horizontal);
  int32_t cropKnobUnderPoint(Point view) const;
  // One resize step; returns the knob after any mirroring.
  int32_t resizeCropByMovingKnob(int32_t knob, Point view, double ratio);

  // The crop tool's press, the drag events after it and the release.
  void mouseDown(Point view);
  void mouseDragged(Point view);
  void mouseUp(Point view);

 private:
  enum class Drag { kNone, kCreateAwaitingAnchor, kCreate, kKnob, kMove };
  void startCropRectManipulation();
  void stopCropRectManipulation();
  void didCropChange();
  void track(Point view);
  void finishDrag();

  Links links_;
  CropRect cropRect_, origCropRect_;
  bool manipulatingCropRect_ = false;
  bool cropKnobsHidden_ = false;
  int32_t cropConstrainType_ = 0;
  float constrainCropToRatio_ = 0;
  double rotatedWidth_ = 0, rotatedHeight_ = 0, backing_ = 1;
  float scale_ = 1;
  Drag drag_ = Drag::kNone;
  int32_t knob_ = kNoKnob;
  Point anchor_;
  bool pastThreshold_ = false;
  int64_t prevX_ = 0, prevY_ = 0;
  bool moveStarted_ = false;
};
