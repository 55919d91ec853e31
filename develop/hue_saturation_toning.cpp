#include "develop/hue_saturation_toning.h"

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

namespace {

// Warm and cool toning of one range, averaged with that range's tint.
float warm_cool_tint(int32_t toning, float tint) {
  return (static_cast<float>(toning) * 0.5f + tint) * 0.5f;
}

}  // namespace

HueSaturationToningStage HueSaturationToningStage::from_settings(const QVSettings& s) {
  HueSaturationToningStage row;
  row.hue = s.hue();
  row.saturationType = s.saturationType();
  row.saturation = s.saturation();
  row.tintShadows = static_cast<float>(s.tintShadows()) * 0.25f;
  row.tintMidtones = static_cast<float>(s.tintMidtones()) * 0.25f;
  row.tintHighlights = static_cast<float>(s.tintHighlights()) * 0.25f;
  row.toningType = s.toningType();
  switch (row.toningType) {
    case kToningWarmCool:
      row.tintShadows = warm_cool_tint(s.warmCoolToneShadows(), row.tintShadows);
      row.tintMidtones = warm_cool_tint(s.warmCoolToneMidtones(), row.tintMidtones);
      row.tintHighlights = warm_cool_tint(s.warmCoolToneHighlights(), row.tintHighlights);
      break;
    case kToningSplitTone:
      row.toningHue1 = s.splitToneHue1();
      row.toningHue2 = s.splitToneHue2();
      row.toningSaturation1 = static_cast<float>(s.splitToneSaturation1()) / 100.0f;
      row.toningSaturation2 = static_cast<float>(s.splitToneSaturation2()) / 100.0f;
      row.splitBalance1 = static_cast<float>(s.splitToneBalance1());
      row.splitBalance2 = static_cast<float>(s.splitToneBalance2());
      row.splitBalanceFactor = static_cast<float>(s.splitToneBalance() + 100) / 100.0f;
      break;
    case kToningMonotone:
      row.toningHue1 = s.monotoneHue();
      row.toningSaturation1 = static_cast<float>(s.monotoneSaturation()) / 100.0f;
      break;
    default:
      break;
  }
  return row;
}
