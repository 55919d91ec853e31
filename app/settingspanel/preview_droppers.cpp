#include "app/settingspanel/preview_droppers.h"

#include <cmath>
#include <optional>

#include "app/cursor_tools.h"
#include "app/settingspanel/curve_droppers.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/white_balance_dropper.h"
#include "engine/dropper_pixels.h"
#include "engine/processor.h"
#include "platform/foundation/user_defaults.h"

bool whiteBalanceDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                              int64_t x, int64_t y) {
  const int64_t size = wbDropperSize(controller.userDefaults());
  std::optional<WBTriple> picked;
  processor.readBetweenPasses([&] { picked = dropperMultipliers(processor, x, y, size); });
  if (!picked) return false;
  controller.setWBValues(static_cast<float>((*picked)[0]), static_cast<float>((*picked)[1]),
                         static_cast<float>((*picked)[2]), true);
  return true;
}

bool toneCurveDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                           CurveDropper dropper, int64_t x, int64_t y, bool singleChannel) {
  if (dropper > CurveDropper::TonePoint) return false;
  const auto curves = CurveControls::of(controller);
  if (!curves) return false;
  std::optional<std::array<uint16_t, 3>> pixel;
  processor.readBetweenPasses([&] { pixel = source_pixel_tone_curve_values(processor, x, y); });
  if (!pixel) return false;
  CurvePick pick;
  pick.red = (*pixel)[0];
  pick.green = (*pixel)[1];
  pick.blue = (*pixel)[2];
  apply_curve_dropper(*curves, dropper, pick, singleChannel);
  return true;
}

bool dropperToolClick(QVSettingsController& controller, const QVImageProcessor& processor,
                      int32_t tool, double x, double y, bool singleChannel) {
  // Beyond this a position has no 64-bit pixel index (NaN fails too).
  constexpr double kLargestPosition = 9.0e18;
  if (!(std::fabs(x) < kLargestPosition && std::fabs(y) < kLargestPosition)) return false;
  const auto column = static_cast<int64_t>(std::floor(x));
  const auto row = static_cast<int64_t>(std::floor(y));
  if (tool == kToolWhiteBalanceDropper)
    return whiteBalanceDropperClick(controller, processor, column, row);
  for (size_t i = 0; i < kCurveDropperCount; ++i) {
    const auto dropper = static_cast<CurveDropper>(i);
    if (curve_dropper_tool(dropper) == kCursorToolTagBase + tool)
      return toneCurveDropperClick(controller, processor, dropper, column, row, singleChannel);
  }
  return false;
}
