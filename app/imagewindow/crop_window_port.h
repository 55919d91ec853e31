#pragma once

#include <cstdint>

#include "settings/qv_settings.h"

// Aspect-ratio constraint codes the crop controls store and the image view fits its box to.
inline constexpr int32_t kCropConstraintFree = 1;
inline constexpr int32_t kCropConstraintImage = 2;
inline constexpr int32_t kCropConstraintCustom = 99;

// What the orientation and crop controls tell the image window: the shown orientation changed,
// or the crop (on or off, the aspect constraint code and the rectangle, in pixels of the rotated
// image with y upward) did.
class CropWindowPort {
 public:
  virtual ~CropWindowPort() = default;
  virtual void imageOrientationChanged() = 0;
  virtual void setupCrop(bool applyCrop, int32_t constraint, const QVRect& rect) = 0;
};
