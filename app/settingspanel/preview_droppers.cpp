#include "app/settingspanel/preview_droppers.h"

#include "app/settingspanel/curve_droppers.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/white_balance_dropper.h"
#include "engine/dropper_pixels.h"
#include "platform/foundation/user_defaults.h"

bool whiteBalanceDropperClick(QVSettingsController& controller, const QVImageProcessor& processor,
                              int64_t x, int64_t y) {
  const auto picked =
      dropperMultipliers(processor, x, y, wbDropperSize(controller.userDefaults()));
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
  const auto pixel = source_pixel_tone_curve_values(processor, x, y);
  if (!pixel) return false;
  CurvePick pick;
  pick.red = (*pixel)[0];
  pick.green = (*pixel)[1];
  pick.blue = (*pixel)[2];
  apply_curve_dropper(*curves, dropper, pick, singleChannel);
  return true;
}
