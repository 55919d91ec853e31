#include "app/settingspanel/preview_droppers.h"

#include <cmath>

#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/curve_droppers.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/white_balance_dropper.h"
#include "engine/processing_codes.h"
#include "engine/processor.h"

namespace {

// The window hands over image pixels, which the probes take at a backing scale of 1.
constexpr double kImagePixels = 1.0;

// The probes take negative positions as 0, but left of or above the image is no pixel of it.
// Beyond the largest a position has no pixel index either (NaN fails too).
bool probed_position(double x, double y) {
  constexpr double kLargestPosition = 9.0e18;
  return x >= 0 && y >= 0 && x < kLargestPosition && y < kLargestPosition;
}

}  // namespace

bool whiteBalanceDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                              double x, double y) {
  if (!probed_position(x, y)) return false;
  const auto size = static_cast<int32_t>(wbDropperSize(controller.userDefaults()));
  float red = 0, green = 0, blue = 0;
  processor.getSourcePixelWBValuesAtX(x, y, size, &red, &green, &blue, kImagePixels);
  // A red of 0 is the probe's "no pixel there".
  if (red == 0) return false;
  controller.setWBValues(red, green, blue, true);
  return true;
}

bool curveDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                       CurveDropper dropper, double x, double y, bool singleChannel) {
  if (!probed_position(x, y)) return false;
  const auto curves = CurveControls::of(controller);
  if (!curves) return false;
  CurvePick pick;
  const int32_t status = dropper <= CurveDropper::TonePoint
                             ? processor.getSourcePixelToneCurveValuesAtX(
                                   x, y, &pick.red, &pick.green, &pick.blue, kImagePixels)
                             : processor.getSourcePixelCurveValuesAtX(
                                   x, y, &pick.red, &pick.green, &pick.blue, &pick.lStar,
                                   &pick.aStar, &pick.bStar, kImagePixels);
  if (status != kProcessingOK) return false;
  apply_curve_dropper(*curves, dropper, pick, singleChannel);
  return true;
}

bool dropperToolClick(QVSettingsController& controller, const QVImageProcessor& processor,
                      int32_t tool, double x, double y, bool singleChannel) {
  if (tool == kToolWhiteBalanceDropper)
    return whiteBalanceDropperClick(controller, processor, x, y);
  for (size_t i = 0; i < kCurveDropperCount; ++i) {
    const auto dropper = static_cast<CurveDropper>(i);
    if (curve_dropper_tool(dropper) == kCursorToolTagBase + tool)
      return curveDropperClick(controller, processor, dropper, x, y, singleChannel);
  }
  return false;
}
