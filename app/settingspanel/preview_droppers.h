#pragma once

#include <cstdint>

#include "app/settingspanel/curve_controls.h"

class QVImageProcessor;
class QVSettingsController;

// Clicks of the image window's droppers at an image position (x, y, pixels of the decoded
// image) of the current image, read from the processor that renders its preview once its
// preview thread is between passes. Main thread.

// The white-balance dropper: the multipliers that make the square of "WBDropperSize" pixels
// around the point neutral become the edited white balance. False when the square gives none.
bool whiteBalanceDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                              int64_t x, int64_t y);

// A tone-curve dropper (ToneBlack, ToneGray, ToneWhite or TonePoint) with the source pixel as
// the tone curves receive it. False, changing nothing, for the other droppers (their working-
// space and Lab values are not read here), without the tone-curve pane, or when the processor
// has no such pixel.
bool toneCurveDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                           CurveDropper dropper, int64_t x, int64_t y, bool singleChannel);

// A click of the image window's cursor tool `tool` (a tool code) at image pixel (x, y), sent to
// its dropper above. False for the tools that are no dropper and where the dropper changes
// nothing.
bool dropperToolClick(QVSettingsController& controller, const QVImageProcessor& processor,
                      int32_t tool, double x, double y, bool singleChannel);
