#pragma once

#include <cstdint>

#include "app/settingspanel/curve_controls.h"

class QVImageProcessor;
class QVSettingsController;

// Clicks of the image window's droppers at an image position (x, y, pixels of the decoded
// image from the top left) of the current image, read through the pixel probes of the
// processor that renders its preview. A position left of or above the image reads nothing.
// Main thread.

// The white-balance dropper: the multipliers that make the square of "WBDropperSize" preview
// pixels around the point neutral become the edited white balance. False when the processor
// has no such pixel.
bool whiteBalanceDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                              double x, double y);

// A curve dropper with the source pixel as its curves receive it: the tone droppers the
// pixel entering the tone curves, the others its working-space values and L*, a*, b* as the
// RGB and Lab curves receive them. False, changing nothing, without the curve panes or when
// the processor has no such pixel.
bool curveDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                       CurveDropper dropper, double x, double y, bool singleChannel);

// A click of the image window's cursor tool `tool` (a tool code) at image pixel (x, y), sent to
// its dropper above. False for the tools that are no dropper and where the dropper changes
// nothing.
bool dropperToolClick(QVSettingsController& controller, const QVImageProcessor& processor,
                      int32_t tool, double x, double y, bool singleChannel);
