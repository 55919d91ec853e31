#include "develop/tone/tone.h"

#include <algorithm>

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

namespace {

// The settings panel's range of the brightness, shadows and highlights controls; values from
// a settings file beyond it would leave the tone kernel without a midtone exponent.
float panel_range(int32_t value) { return static_cast<float>(std::clamp(value, -100, 100)); }

}  // namespace

ToneStage ToneStage::from_settings(const QVSettings& s) {
  ToneStage t;
  t.brightnessType = s.brightnessType();
  t.brightnessShadows = panel_range(s.brightnessShadows()) * 0.25f;
  t.brightnessMidtones = panel_range(s.brightnessMidtones()) * 0.25f;
  t.brightnessHighlights = panel_range(s.brightnessHighlights()) * 0.25f;
  t.shadows = panel_range(s.shadows());
  t.highlights = panel_range(s.highlights());
  t.contrastType = s.contrastType();
  t.contrast = static_cast<float>(s.contrast());
  if (t.shadows > 0.0f) {
    t.brightnessType = kToneByKernel;
    t.brightnessShadows += t.shadows * 0.04f;
  }
  if (t.highlights > 0.0f) {
    t.brightnessType = kToneByKernel;
    t.brightnessHighlights += t.highlights * -0.08f;
  }
  t.fillLight = static_cast<float>(s.fillLight());
  return t;
}
