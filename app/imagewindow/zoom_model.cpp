#include "app/imagewindow/zoom_model.h"

#include <algorithm>

namespace {
// Zoom steps leave a scale that sits on a ladder step by this much first, so that a scale a
// hair off its step (a typed one, a fitted one) still moves to the neighbouring step.
constexpr float kZoomNudge = 0.001f;
}  // namespace

bool ZoomModel::scaleImageTo(float value) {
  bool clamped = false;
  if (value < kMinScale) {
    value = kMinScale;
    clamped = true;
  } else if (value > kMaxScale) {
    value = kMaxScale;
    clamped = true;
  }
  if (value != scale_) {
    scaleToFitMode_ = false;
    lastScale_ = scale_;
    scale_ = value;
  }
  return clamped;
}

bool ZoomModel::zoomIn() {
  scale_ += kZoomNudge;
  const auto step = std::upper_bound(kLadder.begin(), kLadder.end(), scale_);
  return scaleImageTo(step == kLadder.end() ? kMaxScale : *step);
}

bool ZoomModel::zoomOut() {
  scale_ -= kZoomNudge;
  const auto step = std::lower_bound(kLadder.begin(), kLadder.end(), scale_);
  return scaleImageTo(step == kLadder.begin() ? kMinScale : *(step - 1));
}

bool ZoomModel::actualSize(float fitScale) {
  if (scale_ != 1.0f) {
    if (scaleToFitMode_) scale_ = kNoScale;
    return scaleImageTo(1.0f);
  }
  if (lastScale_ > 0) return scaleImageTo(lastScale_);
  return scaleToFit(fitScale);
}

bool ZoomModel::scaleToFit(float fitScale) {
  const bool clamped = fitScale > 0 && scaleImageTo(fitScale);
  scaleToFitMode_ = true;
  return clamped;
}

float fit_scale(double contentWidth, double contentHeight, double imageWidth, double imageHeight) {
  if (contentWidth <= 0 || contentHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return 0;
  return static_cast<float>(std::min(contentWidth / imageWidth, contentHeight / imageHeight));
}
