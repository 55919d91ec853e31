#include "app/settingspanel/typed_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/settingspanel/control_text.h"
#include "app/settingspanel/settings_controller.h"

namespace {

// A field outside the table is still held to the panel's usual range.
constexpr TypedRule kUnlistedFieldRule{TypedRule::Clamped, -100, 100};

// clang-format off
constexpr std::array kTypedFields = std::to_array<TypedField>({
    {"exposureText", "doExposureChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.1, 0.01}},
    {"highlightRecoveryText", "doHighlightRecoveryChange", {TypedRule::Clamped, 0, 100}, {ArrowStep::Float, 1, 5}},
    {"shadowFineTuneText", "doShadowFineTuneChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Float, 1, 5}},
    {"brightnessShadowsText", "doBrightnessShadowsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"brightnessMidtonesText", "doBrightnessMidtonesChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"brightnessHighlightsText", "doBrightnessHighlightsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"contrastText", "doContrastChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"fillLightText", "doFillLightChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"shadowsText", "doShadowsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"highlightsText", "doHighlightsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"hueText", "doHueChange", {TypedRule::Clamped, -180, 180}, {ArrowStep::Integer, 1, 5}},
    {"saturationText", "doSaturationChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"vibranceText", "doVibranceChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"tintShadowsText", "doTintShadowsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"tintMidtonesText", "doTintMidtonesChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"tintHighlightsText", "doTintHighlightsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"toneCurveGammaText", "doToneCurveGammaChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"curveGammaText", "doCurveGammaChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"wbRedBalanceText", "doWBRedBalanceChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"wbGreenBalanceText", "doWBGreenBalanceChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"wbBlueBalanceText", "doWBBlueBalanceChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"wbColorTempText", "doWBColorTempChange", {TypedRule::RangeElseIgnored, 2500, 12000}, {ArrowStep::Float, 50, 100}},
    {"wbColorCorrectionText", "doWBColorCorrectionChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Float, 1, 5}},
    {"wbTempDNGText", "doWBTempDNGChange", {TypedRule::RangeElseIgnored, 2000, 50000}, {ArrowStep::Float, 50, 100}},
    {"wbTintDNGText", "doWBTintDNGChange", {TypedRule::Clamped, -150, 150}, {ArrowStep::Float, 1, 5}},
    {"colorMatrixSaturationText", "doColorMatrixSaturationChange", {TypedRule::Clamped, -10, 10}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixHueText", "doColorMatrixHueChange", {TypedRule::Clamped, -10, 10}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixFlareText", "doColorMatrixFlareChange", {TypedRule::Clamped, 0, 250}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixBlackLimitText", "doColorMatrixBlackLimitChange", {TypedRule::Clamped, 0, 250}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixWhiteLevelText", "doColorMatrixWhiteLevelChange", {TypedRule::Clamped, 0, 250}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixWhiteLimitText", "doColorMatrixWhiteLimitChange", {TypedRule::Clamped, 0, 250}, {ArrowStep::Integer, 1, 5}},
    {"colorMatrixBaselineExposureText", "doColorMatrixBaselineExposureChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.1, 0.01}},
    {"sharpenHSWidthText", "doSharpenWidthChange", {TypedRule::Clamped, 0, 15}, {ArrowStep::Integer, 1, 5}},
    {"sharpenHSStrengthText", "doSharpenStrengthChange", {TypedRule::Clamped, 0, 15}, {ArrowStep::Integer, 1, 5}},
    {"sharpenUSMRadiusText", "doSharpenRadiusChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenUSMAmountText", "doSharpenAmountChange", {TypedRule::Clamped, 1, 500}, {ArrowStep::Integer, 1, 5}},
    {"sharpenUSMThresholdText", "doSharpenThresholdChange", {TypedRule::Clamped, 0, 255}, {ArrowStep::Integer, 1, 5}},
    {"sharpenDoGRadius1Text", "doSharpenDoGRadius1Change", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenDoGRadius2Text", "doSharpenDoGRadius2Change", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenDoGAmountText", "doSharpenDoGAmountChange", {TypedRule::Clamped, 1, 500}, {ArrowStep::Integer, 1, 5}},
    {"sharpenRLDeconvolutionRadiusText", "doSharpenRLRadiusChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenRLDeconvolutionIterationsText", "doSharpenRLIterationsChange", {TypedRule::Clamped, 0, 50}, {ArrowStep::Integer, 1, 5}},
    {"sharpenHighPassRadiusText", "doSharpenHighPassRadiusChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenHighPassAmountText", "doSharpenHighPassAmountChange", {TypedRule::Clamped, 1, 500}, {ArrowStep::Integer, 1, 5}},
    {"sharpenRevealRadiusText", "doSharpenRevealRadiusChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.01, 0.1}},
    {"sharpenRevealEdgeDetailText", "doSharpenRevealEdgeDetailChange", {TypedRule::Clamped, 1, 500}, {ArrowStep::Integer, 1, 5}},
    {"sharpenRevealMicroDetailText", "doSharpenRevealMicroDetailChange", {TypedRule::Clamped, 0, 25}, {ArrowStep::Integer, 1, 5}},
    {"clarityAmountText", "doClarityAmountChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"edgeMaskAmountText", "doEdgeMaskAmountChange", {TypedRule::Clamped, 0, 100}, {ArrowStep::Integer, 1, 5}},
    {"nrRedGreenText", "doNRRedGreenChange", {TypedRule::Clamped, 0, 30}, {ArrowStep::Integer, 1, 5}},
    {"nrBlueText", "doNRBlueChange", {TypedRule::Clamped, 0, 20}, {ArrowStep::Integer, 1, 5}},
    {"nrChromalogicText", "doNRChromalogicChange", {TypedRule::Clamped, 0, 8}, {ArrowStep::Integer, 1, 1}},
    {"nrEarlyStageText", "doNREarlyStageChange", {TypedRule::Clamped, 0, 20}, {ArrowStep::Integer, 1, 5}},
    {"tcaRedText", "doTCARedChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"tcaBlueText", "doTCABlueChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"distortionText", "doDistortionAmountChange", {TypedRule::Clamped, -150, 150}, {ArrowStep::Integer, 1, 5}},
    {"vignettingAmountText", "doVignettingAmountChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"vignettingMidpointText", "doVignettingMidpointChange", {TypedRule::Clamped, 0, 100}, {ArrowStep::Integer, 1, 5}},
    {"vignettingRadiusText", "doVignettingRadiusChange", {TypedRule::Clamped, 0, 200}, {ArrowStep::Integer, 1, 5}},
    {"vignettingXOffsetText", "doVignettingXOffsetChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"vignettingYOffsetText", "doVignettingYOffsetChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"monotoneHueText", "doMonotoneHueChange", {TypedRule::Clamped, 0, 360}, {ArrowStep::Integer, 1, 5}},
    {"monotoneSaturationText", "doMonotoneSaturationChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"splitToneHueText1", "doSplitToneHue1Change", {TypedRule::Clamped, 0, 360}, {ArrowStep::Integer, 1, 5}},
    {"splitToneSaturationText1", "doSplitToneSaturation1Change", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"splitToneBalanceText1", "doSplitToneBalance1Change", {TypedRule::Clamped, 0, 200}, {ArrowStep::Integer, 1, 5}},
    {"splitToneBalanceText", "doSplitToneBalanceChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"splitToneBalanceText2", "doSplitToneBalance2Change", {TypedRule::Clamped, 0, 200}, {ArrowStep::Integer, 1, 5}},
    {"splitToneHueText2", "doSplitToneHue2Change", {TypedRule::Clamped, 0, 360}, {ArrowStep::Integer, 1, 5}},
    {"splitToneSaturationText2", "doSplitToneSaturation2Change", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"warmCoolToneShadowsText", "doWarmCoolToningShadowsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"warmCoolToneMidtonesText", "doWarmCoolToningMidtonesChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"warmCoolToneHighlightsText", "doWarmCoolToningHighlightsChange", {TypedRule::Clamped, -100, 100}, {ArrowStep::Integer, 1, 5}},
    {"bwHueText", "doBWHueChange", {TypedRule::Clamped, 0, 360}, {ArrowStep::Integer, 1, 5}},
    {"bwChromaText", "doBWChromaChange", {TypedRule::Clamped, 0, 100}, {ArrowStep::Integer, 1, 5}},
    {"bwRedText", "doBWRedChange", {TypedRule::Clamped, -200, 200}, {ArrowStep::Integer, 1, 5}},
    {"bwGreenText", "doBWGreenChange", {TypedRule::Clamped, -200, 200}, {ArrowStep::Integer, 1, 5}},
    {"bwBlueText", "doBWBlueChange", {TypedRule::Clamped, -200, 200}, {ArrowStep::Integer, 1, 5}},
    {"bwConstantText", "doBWConstantChange", {TypedRule::Clamped, -200, 200}, {ArrowStep::Integer, 1, 5}},
    {"rotationAdjustmentText", "doRotationAdjustmentChange", {TypedRule::Decimal, 0, 0}, {ArrowStep::Float, 0.1, 1}},
});
// clang-format on

}  // namespace

std::span<const TypedField> typedFields() { return kTypedFields; }

const TypedField* typedField(std::string_view field) {
  const auto found =
      std::find_if(kTypedFields.begin(), kTypedFields.end(),
                   [field](const TypedField& entry) { return entry.field == field; });
  return found == kTypedFields.end() ? nullptr : &*found;
}

void controlTextDidChange(QVSettingsController& controller, std::string_view field,
                          std::string text) {
  // A sign on its own is a number still being typed.
  if (text == "-" || text == "+") return;
  PanelControls& controls = controller.controls();
  const TypedField* entry = typedField(field);
  const TypedRule rule = entry ? entry->typed : kUnlistedFieldRule;
  if (rule.kind == TypedRule::Decimal) {
    controls.setText(field, std::move(text));
  } else {
    const int32_t typed = textIntValue(text);
    if (rule.kind == TypedRule::RangeElseIgnored &&
        (typed < rule.minimum || typed > rule.maximum)) {
      controls.setText(field, std::move(text));
      return;
    }
    controls.setText(field, std::to_string(std::clamp(typed, rule.minimum, rule.maximum)));
  }
  if (entry) controller.sendAction(entry->action, ControlSender::field());
}

bool arrowKeyPressed(QVSettingsController& controller, ArrowKey key, bool shift) {
  PanelControls& controls = controller.controls();
  const TypedField* entry = typedField(controls.focusedField());
  if (!entry || !controls.hasPair(entry->field)) return false;
  const ArrowStep& arrow = entry->arrow;
  const double step = shift ? arrow.shiftStep : arrow.step;
  const double sign = key == ArrowKey::Up || key == ArrowKey::Right ? 1.0 : -1.0;
  const double slider = controls.pair(entry->field).slider;
  const double start = arrow.kind == ArrowStep::Integer ? std::trunc(slider) : slider;
  controls.setSlider(entry->field, start + sign * step);
  controller.sendAction(entry->action, ControlSender::control());
  return true;
}
