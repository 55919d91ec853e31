#pragma once

#include <array>

// The image window's preview scale: the zoom ladder, clamping, the 100 % toggle and scale to
// fit. A scale is image pixels to backing pixels (1.0 = 100 %); -1 means none chosen yet.
class ZoomModel {
 public:
  static constexpr float kNoScale = -1.0f;
  static constexpr float kMinScale = 0.01f;
  static constexpr float kMaxScale = 64.0f;
  // There is no 0.07 step and none between 1 and 2.
  static constexpr std::array<float, 29> kLadder = {
      0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.08f, 0.12f, 0.16f, 0.25f,
      0.33f, 0.5f,  0.66f, 1.0f,  2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,
      8.0f,  12.0f, 16.0f, 24.0f, 32.0f, 40.0f, 48.0f, 56.0f, 64.0f};

  float scale() const { return scale_; }
  float lastScale() const { return lastScale_; }
  bool scaleToFitMode() const { return scaleToFitMode_; }

  // Clamps to the allowed range; true when the request was out of range (the window beeps).
  // The clamped value is applied either way.
  bool scaleImageTo(float value);
  bool zoomIn();
  bool zoomOut();
  // 100 %, or back to the previous scale (or to fit when the preview was fitting).
  // `fitScale` is what scale to fit would give now (none without a document).
  bool actualSize(float fitScale);
  // Fits when there is a document (`fitScale` > 0) and enters scale-to-fit mode either way.
  bool scaleToFit(float fitScale);
  // A document's own scale is applied from no scale, so the 100 % toggle returns to fitting.
  void forgetScale() { scale_ = kNoScale; }

 private:
  float scale_ = kNoScale;
  float lastScale_ = kNoScale;
  bool scaleToFitMode_ = true;
};

// The scale that shows an image of `imageWidth` x `imageHeight` (rotated) whole in a content
// area of `contentWidth` x `contentHeight` backing pixels; 0 when either is empty.
float fit_scale(double contentWidth, double contentHeight, double imageWidth, double imageHeight);
