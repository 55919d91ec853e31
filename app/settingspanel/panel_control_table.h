/*
 * Builds one compile-time table of the panel's sliders with fields, popups and check boxes, so
 * that the code behind the panel and its widgets share names, actions, labels, ranges and steps. A
 * factory per kind makes each row, which may then gain the setting it edits and its box in the
 * copy dialog. The ids double as indexes into the table, and a build-time check holds the two
 * orders together; a lookup by name scans the rows instead. A separate list of ids gives the tone
 * pane's order on screen, which differs from the table's.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/settingspanel/preview_processor.h"
#include "app/settingspanel/subset_box.h"
#include "settings/settings_fields.h"

// The panel's controls that its core and its widgets both name: the slider and field pairs
// (by their field, whose slider takes the same name with Slider for Text) and the popups and
// boxes beside them. One row per control, in the order of the ids.
enum class PanelControlId : uint8_t {
  // The first id must stay 0, because ids are used as subscripts. This row takes decimals at 100
  // ticks per unit, and Shift makes its arrow step finer, 0.01 instead of 0.1, where most pairs
  // get a coarser one.
  ExposureText,
  HighlightRecoveryText,
  // Bound to the Exposure group like highlight recovery, while the other bound pairs report
  // Adjustments. It has no box in the copy dialog.
  ShadowFineTuneText,
  // The label is shortened to "Bright. Shadows", so the row gives the undo step its full name,
  // "Brightness Shadows"; the midtones and highlights rows do likewise.
  BrightnessShadowsText,
  BrightnessMidtonesText,
  BrightnessHighlightsText,
  ContrastText,
  FillLightText,
  ShadowsText,
  HighlightsText,
  // Runs from -180 to 180, unlike the monotone, split tone and black-and-white hues, which run
  // from 0 to 360.
  HueText,
  SaturationText,
  VibranceText,
  // The three tint rows are labelled "Tint ..." but name their undo steps "White Balance ...", and
  // they share one help anchor.
  TintShadowsText,
  TintMidtonesText,
  TintHighlightsText,
  // This row and the next are both titled "Gamma", so a title cannot identify a control; use the
  // id or the name.
  ToneCurveGammaText,
  CurveGammaText,
  WbRedBalanceText,
  WbGreenBalanceText,
  WbBlueBalanceText,
  // A typed temperature outside 2500 to 12000 is ignored and not pulled to the nearest end: 1800
  // has no effect and does not become 2500.
  WbColorTempText,
  WbColorCorrectionText,
  // Takes a wider span than WbColorTempText, 2000 to 50000, under the same ignore rule.
  WbTempDNGText,
  WbTintDNGText,
  ColorMatrixSaturationText,
  ColorMatrixHueText,
  // The title is empty because ColorMatrixFlarePopup carries the label for the two, "Black Level".
  // The limit, white level and baseline exposure pairs of this group are untitled for the same
  // reason.
  ColorMatrixFlareText,
  ColorMatrixBlackLimitText,
  ColorMatrixWhiteLevelText,
  ColorMatrixWhiteLimitText,
  // Steps like ExposureText: 0.1 for a plain arrow key, and the finer 0.01 with Shift.
  ColorMatrixBaselineExposureText,
  SharpenHSWidthText,
  SharpenHSStrengthText,
  SharpenUSMRadiusText,
  // The range starts at 1, as it does for the DoG and high-pass amounts and the reveal edge
  // detail, so a typed 0 becomes 1.
  SharpenUSMAmountText,
  SharpenUSMThresholdText,
  SharpenDoGRadius1Text,
  SharpenDoGRadius2Text,
  SharpenDoGAmountText,
  SharpenRLDeconvolutionRadiusText,
  SharpenRLDeconvolutionIterationsText,
  SharpenHighPassRadiusText,
  SharpenHighPassAmountText,
  SharpenRevealRadiusText,
  SharpenRevealEdgeDetailText,
  SharpenRevealMicroDetailText,
  ClarityAmountText,
  EdgeMaskAmountText,
  NrRedGreenText,
  NrBlueText,
  // The range is only 0 to 8, and Shift moves by 1 just as the plain arrow does.
  NrChromalogicText,
  NrEarlyStageText,
  TcaRedText,
  TcaBlueText,
  DistortionText,
  VignettingAmountText,
  VignettingMidpointText,
  VignettingRadiusText,
  VignettingXOffsetText,
  VignettingYOffsetText,
  MonotoneHueText,
  MonotoneSaturationText,
  SplitToneHueText1,
  SplitToneSaturationText1,
  // Titled "Range" and running from 0 to 200, like its counterpart ending in 2; the similarly
  // named SplitToneBalanceText is the signed "Balance", from -100 to 100.
  SplitToneBalanceText1,
  SplitToneBalanceText,
  SplitToneBalanceText2,
  SplitToneHueText2,
  SplitToneSaturationText2,
  WarmCoolToneShadowsText,
  WarmCoolToneMidtonesText,
  WarmCoolToneHighlightsText,
  BwHueText,
  BwChromaText,
  BwRedText,
  BwGreenText,
  BwBlueText,
  BwConstantText,
  // The last of the pairs. Its row supplies the name behind kRotationAdjustmentText in
  // orientation_crop_controls.h, so renaming the control in the table changes that constant too.
  RotationAdjustmentText,
  // From here on the rows are popups and one check box, whose typing, arrow and tick entries are
  // only filler.
  ExposureTypePopup,
  HighlightCorrectionPopup,
  ShadowCorrectionPopup,
  BrightnessTypePopup,
  ContrastTypePopup,
  SaturationTypePopup,
  // The table's only check box; it sits among the popups because the order groups related controls
  // and not kinds.
  InvertNegativeCheckbox,
  ColorMatrixBaselineExposurePopup,
  ColorMatrixFlarePopup,
  ColorMatrixBlackLimitPopup,
  ColorMatrixWhiteLevelPopup,
  ColorMatrixWhiteLimitPopup,
  SharpenPopup,
  SharpenHighPassTypePopup,
  SharpenRevealTypePopup,
  EdgeMaskTypePopup,
  // A new id may go anywhere in the list, provided its row goes to the same position in kRows.
  ClarityTypePopup,
};

// Decides which members of a row mean something: only a SliderField uses the typed rule, the arrow
// step and the ticks.
enum class PanelControlKind : uint8_t { SliderField, Popup, CheckBox };

// How a field takes typed text: as a decimal left as typed, or as a whole number clamped to
// its range, or one acted on only inside its range.
struct TypedRule {
  // Decimal is the zero value, so an empty rule reads as Decimal. The rule alone therefore cannot
  // show that a control has no field; check the row's kind for that.
  enum Kind { Decimal, Clamped, RangeElseIgnored };
  Kind kind;
  // Both bounds count only for Clamped and RangeElseIgnored. In a Decimal rule they are 0 and 0,
  // which must not be read as a range that allows nothing but 0.
  int32_t minimum;
  int32_t maximum;
};

// How far an arrow key moves the field's slider, without and with Shift.
struct ArrowStep {
  // Chosen separately from the ticks and the typed rule: highlight recovery takes whole numbers
  // from 0 to 100 and still uses Float steps, of 1 and 5.
  enum Kind { Integer, Float };
  Kind kind;
  double step;
  // Not necessarily the larger of the two: contrast has 1 and 5, exposure 0.1 and 0.01, and the
  // chroma logic amount 1 and 1.
  double shiftStep;
};

// Slider ticks per unit of the value: whole steps, hundredths or thousandths.
inline constexpr int kWholeSteps = 1;
// At this scale a value of 1.25 stands at tick 125.
inline constexpr int kHundredthsOfAUnit = 100;
// Used by the red, green and blue balances: 1.005 is tick 1005 here, while at hundredths it would
// fall between ticks 100 and 101.
inline constexpr int kThousandthsOfAUnit = 1000;

// The whole-number setting a pair edits on its own: the record's field, the group the
// processor is told changed, and its undo step's name when that is not the pair's label.
struct PairBinding {
  // Null marks a row without a shared binding, so test it before applying it to a record. The type
  // admits only int32_t members, so a decimal setting such as exposure cannot be bound this way
  // and is left to the pane's own code.
  int32_t SettingsScalars::*field = nullptr;
  // The default only fills unbound rows; edits() requires a group, so every bound row states its
  // own.
  SettingsGroup group = SettingsGroup::All;
  // Contrast leaves this null and its undo step is called "Contrast"; a row sets it where the
  // label is abbreviated or worded differently.
  const char* undoName = nullptr;
};

// An aggregate that the factories fill by position. A member added or moved here must be matched
// in pair(), popup() and box(), or later values land in the wrong members. The texts are pointers
// to string literals, so copying a row is cheap and the copies stay valid.
struct PanelControl {
  // Equal to the row's index in the table, which rowsFollowTheIds() verifies.
  PanelControlId id;
  PanelControlKind kind;
  // Must be unique in the table, since findPanelControl returns the first match and a second row
  // of the same name could not be reached by it.
  const char* name;
  // Written out because it cannot be derived from the name: sharpenHSWidthText sends
  // doSharpenWidthChange, for one.
  const char* action;      // what a change by the user sends
  // May be empty, never null, and may repeat: several rows are titled "Amount".
  const char* title;       // the label the pane shows beside it
  // Popups and boxes hold kWholeSteps here, so the value stays nonzero for them as well.
  int ticksPerUnit;        // of the slider of a pair
  TypedRule typed;         // of the field of a pair
  ArrowStep arrow;         // of the field of a pair
  // Null for every popup and box as well as for some pairs, so check it before treating it as
  // text.
  const char* helpAnchor;  // none when the pane's page serves it
  PairBinding binding;     // none (no field) when the pane's own code edits the setting
  // Stays empty unless the row is extended with copiedBy(); being bound to a setting does not give
  // a row a box, as shadow fine tune shows.
  SubsetBox subsetBox;     // the copy-subset dialog's box titled like the control, if any

  // The row with its setting bound, for the shared pair action and refresh.
  constexpr PanelControl edits(int32_t SettingsScalars::*field, SettingsGroup group,
                               const char* undoName = nullptr) const {
    // Works on a copy, because the method is const and is called on the temporary that pair()
    // returns. The caller must use the result; the row it is called on stays as it was.
    PanelControl row = *this;
    // Replaces the binding alone, so edits() and copiedBy() can be chained in either order without
    // undoing each other. A second edits() would override the first as a whole, undo name
    // included.
    row.binding = {field, group, undoName};
    return row;
  }
  // The row with its box in the copy-subset dialog.
  constexpr PanelControl copiedBy(std::string_view outlet, SubsetPane pane, SubsetBits groups,
                                  std::string_view follows) const {
    // Copies the row for the same reason as edits(), which keeps a binding made earlier in the
    // chain.
    PanelControl row = *this;
    // The outlet and the followed box are views, not copies, so pass text that outlives the table,
    // as the literals below do. The followed box need not belong to a row here: contrast names the
    // fill light box, fill light names exposure's, and exposure names cameraCurveCheckbox, which
    // no row has.
    row.subsetBox = {outlet, pane, groups, follows};
    return row;
  }
};

namespace panel_control_rows {

using Id = PanelControlId;
using S = SettingsScalars;
using Pane = SubsetPane;
// The group a bound row reports to the processor is separate from what its copy box covers:
// highlight recovery reports Exposure, yet its box lists SG::HighlightRecovery alone.
constexpr auto kExposureGroup = SettingsGroup::Exposure;
constexpr auto kAdjustments = SettingsGroup::Adjustments;

// The zeros are filler, as this kind of rule has no bounds.
constexpr TypedRule decimal() { return {TypedRule::Decimal, 0, 0}; }
// Expects minimum <= maximum and does not check it. With clamped(-100, 100), a typed 140 becomes
// 100 and -250 becomes -100.
constexpr TypedRule clamped(int32_t minimum, int32_t maximum) {
  return {TypedRule::Clamped, minimum, maximum};
}
// For fields where an entry beyond the range should change nothing; the two colour temperatures
// use it. The order of the bounds is not checked here either.
constexpr TypedRule range_else_ignored(int32_t minimum, int32_t maximum) {
  return {TypedRule::RangeElseIgnored, minimum, maximum};
}
// Takes doubles because both kinds share one struct; the rows pass whole values only.
constexpr ArrowStep whole_steps(double step, double shiftStep) {
  return {ArrowStep::Integer, step, shiftStep};
}
// Needed wherever a step is a fraction, such as 0.01, though whole values are allowed too, as in
// float_steps(50, 100) for the temperatures.
constexpr ArrowStep float_steps(double step, double shiftStep) {
  return {ArrowStep::Float, step, shiftStep};
}

// The starting point of each slider and field row. The result has neither a binding nor a copy
// box; a row gets them by chaining edits() and copiedBy(), and one without edits() must have its
// setting handled by the pane's own code.
constexpr PanelControl pair(Id id, const char* name, const char* action, const char* title,
                            int ticksPerUnit, TypedRule typed, ArrowStep arrow,
                            const char* helpAnchor) {
  const PanelControlKind kind = PanelControlKind::SliderField;
  // The two empty braces are the binding and the copy box, in the order the struct declares them.
  return {id, kind, name, action, title, ticksPerUnit, typed, arrow, helpAnchor, {}, {}};
}
// Popups and boxes take no typed text and no arrow keys.
constexpr PanelControl popup(Id id, const char* name, const char* action, const char* title) {
  // The empty typed rule becomes Decimal with bounds 0 and 0, and the empty arrow step becomes
  // Integer with steps of 0. The null is the help anchor.
  return {id, PanelControlKind::Popup, name, action, title, kWholeSteps, {}, {}, nullptr, {}, {}};
}
// Differs from popup() only in the kind it stores.
constexpr PanelControl box(Id id, const char* name, const char* action, const char* title) {
  return {id, PanelControlKind::CheckBox, name, action, title, kWholeSteps, {}, {}, nullptr, {},
          {}};
}

// The length is deduced, so adding a row needs no count to be updated. As an inline variable it is
// one object for the whole program, so a pointer or reference to a row is the same wherever it was
// obtained and stays valid until exit.
inline constexpr auto kRows = std::to_array<PanelControl>({
    pair(Id::ExposureText, "exposureText", "doExposureChange", "Exposure", kHundredthsOfAUnit,
         decimal(), float_steps(0.1, 0.01), "helpAnchor_exposure")
        .copiedBy("exposureCheckbox", Pane::Exp, {SG::Exposure}, "cameraCurveCheckbox"),
    pair(Id::HighlightRecoveryText, "highlightRecoveryText", "doHighlightRecoveryChange",
         "Highlight Recovery", kWholeSteps, clamped(0, 100), float_steps(1, 5),
         "helpAnchor_highlightRecovery")
        .edits(&S::highlightRecovery, kExposureGroup)
        .copiedBy("highlightRecoveryCheckbox", Pane::Exp, {SG::HighlightRecovery},
                  "highlightsCheckbox"),
    pair(Id::ShadowFineTuneText, "shadowFineTuneText", "doShadowFineTuneChange", "Shadow Fine Tune",
         kWholeSteps, clamped(-100, 100), float_steps(1, 5), "helpAnchor_shadowFineTune")
        .edits(&S::shadowFineTune, kExposureGroup),
    pair(Id::BrightnessShadowsText, "brightnessShadowsText", "doBrightnessShadowsChange",
         "Bright. Shadows", kWholeSteps, clamped(-100, 100), whole_steps(1, 5),
         "helpAnchor_brightness")
        .edits(&S::brightnessShadows, kAdjustments, "Brightness Shadows"),
    pair(Id::BrightnessMidtonesText, "brightnessMidtonesText", "doBrightnessMidtonesChange",
         "Bright. Midtones", kWholeSteps, clamped(-100, 100), whole_steps(1, 5),
         "helpAnchor_brightness")
        .edits(&S::brightnessMidtones, kAdjustments, "Brightness Midtones"),
    pair(Id::BrightnessHighlightsText, "brightnessHighlightsText", "doBrightnessHighlightsChange",
         "Bright. Highlights", kWholeSteps, clamped(-100, 100), whole_steps(1, 5),
         "helpAnchor_brightness")
        .edits(&S::brightnessHighlights, kAdjustments, "Brightness Highlights"),
    pair(Id::ContrastText, "contrastText", "doContrastChange", "Contrast", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_contrast")
        .edits(&S::contrast, kAdjustments)
        .copiedBy("contrastCheckbox", Pane::Exp, {SG::Contrast}, "fillLightCheckbox"),
    pair(Id::FillLightText, "fillLightText", "doFillLightChange", "Fill Light", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_fillLight")
        .edits(&S::fillLight, kAdjustments)
        .copiedBy("fillLightCheckbox", Pane::Exp, {SG::FillLight}, "exposureCheckbox"),
    pair(Id::ShadowsText, "shadowsText", "doShadowsChange", "Shadows", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_shadows")
        .edits(&S::shadows, kAdjustments)
        .copiedBy("shadowsCheckbox", Pane::Exp, {SG::Shadows}, "blackFineTuneCheckbox"),
    pair(Id::HighlightsText, "highlightsText", "doHighlightsChange", "Highlights", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_highlights")
        .edits(&S::highlights, kAdjustments)
        .copiedBy("highlightsCheckbox", Pane::Exp, {SG::Highlights}, "brightnessCheckbox"),
    pair(Id::HueText, "hueText", "doHueChange", "Hue", kWholeSteps, clamped(-180, 180),
         whole_steps(1, 5), "helpAnchor_hue")
        .edits(&S::hue, kAdjustments)
        .copiedBy("hueCheckbox", Pane::Color, {SG::Hue}, "vibranceCheckbox"),
    pair(Id::SaturationText, "saturationText", "doSaturationChange", "Saturation", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_saturation")
        .edits(&S::saturation, kAdjustments)
        .copiedBy("saturationheckbox", Pane::Color, {SG::Saturation},
                  "whiteBalanceFineTuneCheckbox"),
    pair(Id::VibranceText, "vibranceText", "doVibranceChange", "Vibrance", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_vibrance")
        .edits(&S::vibrance, kAdjustments)
        .copiedBy("vibranceCheckbox", Pane::Color, {SG::Vibrance}, "saturationheckbox"),
    pair(Id::TintShadowsText, "tintShadowsText", "doTintShadowsChange", "Tint Shadows", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_whiteBalanceFineTune")
        .edits(&S::tintShadows, kAdjustments, "White Balance Shadows"),
    pair(Id::TintMidtonesText, "tintMidtonesText", "doTintMidtonesChange", "Tint Midtones",
         kWholeSteps, clamped(-100, 100), whole_steps(1, 5), "helpAnchor_whiteBalanceFineTune")
        .edits(&S::tintMidtones, kAdjustments, "White Balance Midtones"),
    pair(Id::TintHighlightsText, "tintHighlightsText", "doTintHighlightsChange", "Tint Highlights",
         kWholeSteps, clamped(-100, 100), whole_steps(1, 5), "helpAnchor_whiteBalanceFineTune")
        .edits(&S::tintHighlights, kAdjustments, "White Balance Highlights"),
    pair(Id::ToneCurveGammaText, "toneCurveGammaText", "doToneCurveGammaChange", "Gamma",
         kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1), nullptr),
    pair(Id::CurveGammaText, "curveGammaText", "doCurveGammaChange", "Gamma", kHundredthsOfAUnit,
         decimal(), float_steps(0.01, 0.1), nullptr),
    pair(Id::WbRedBalanceText, "wbRedBalanceText", "doWBRedBalanceChange", "Red",
         kThousandthsOfAUnit, decimal(), float_steps(0.01, 0.1), "helpAnchor_whiteBalance"),
    pair(Id::WbGreenBalanceText, "wbGreenBalanceText", "doWBGreenBalanceChange", "Green",
         kThousandthsOfAUnit, decimal(), float_steps(0.01, 0.1), "helpAnchor_whiteBalance"),
    pair(Id::WbBlueBalanceText, "wbBlueBalanceText", "doWBBlueBalanceChange", "Blue",
         kThousandthsOfAUnit, decimal(), float_steps(0.01, 0.1), "helpAnchor_whiteBalance"),
    pair(Id::WbColorTempText, "wbColorTempText", "doWBColorTempChange", "Temperature", kWholeSteps,
         range_else_ignored(2500, 12000), float_steps(50, 100), "helpAnchor_whiteBalance"),
    pair(Id::WbColorCorrectionText, "wbColorCorrectionText", "doWBColorCorrectionChange",
         "Correction", kWholeSteps, clamped(-100, 100), float_steps(1, 5),
         "helpAnchor_whiteBalance"),
    pair(Id::WbTempDNGText, "wbTempDNGText", "doWBTempDNGChange", "Temperature", kWholeSteps,
         range_else_ignored(2000, 50000), float_steps(50, 100), "helpAnchor_whiteBalance"),
    pair(Id::WbTintDNGText, "wbTintDNGText", "doWBTintDNGChange", "Tint", kWholeSteps,
         clamped(-150, 150), float_steps(1, 5), "helpAnchor_whiteBalance"),
    pair(Id::ColorMatrixSaturationText, "colorMatrixSaturationText",
         "doColorMatrixSaturationChange", "Saturation", kWholeSteps, clamped(-10, 10),
         whole_steps(1, 5), nullptr),
    pair(Id::ColorMatrixHueText, "colorMatrixHueText", "doColorMatrixHueChange", "Hue", kWholeSteps,
         clamped(-10, 10), whole_steps(1, 5), nullptr),
    pair(Id::ColorMatrixFlareText, "colorMatrixFlareText", "doColorMatrixFlareChange", "",
         kWholeSteps, clamped(0, 250), whole_steps(1, 5), nullptr),
    pair(Id::ColorMatrixBlackLimitText, "colorMatrixBlackLimitText",
         "doColorMatrixBlackLimitChange", "", kWholeSteps, clamped(0, 250), whole_steps(1, 5),
         nullptr),
    pair(Id::ColorMatrixWhiteLevelText, "colorMatrixWhiteLevelText",
         "doColorMatrixWhiteLevelChange", "", kWholeSteps, clamped(0, 250), whole_steps(1, 5),
         nullptr),
    pair(Id::ColorMatrixWhiteLimitText, "colorMatrixWhiteLimitText",
         "doColorMatrixWhiteLimitChange", "", kWholeSteps, clamped(0, 250), whole_steps(1, 5),
         nullptr),
    pair(Id::ColorMatrixBaselineExposureText, "colorMatrixBaselineExposureText",
         "doColorMatrixBaselineExposureChange", "", kHundredthsOfAUnit, decimal(),
         float_steps(0.1, 0.01), nullptr),
    pair(Id::SharpenHSWidthText, "sharpenHSWidthText", "doSharpenWidthChange", "Smooth",
         kWholeSteps, clamped(0, 15), whole_steps(1, 5), "helpAnchor_hybridSharpen"),
    pair(Id::SharpenHSStrengthText, "sharpenHSStrengthText", "doSharpenStrengthChange", "Strength",
         kWholeSteps, clamped(0, 15), whole_steps(1, 5), "helpAnchor_hybridSharpen"),
    pair(Id::SharpenUSMRadiusText, "sharpenUSMRadiusText", "doSharpenRadiusChange", "Radius",
         kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1), "helpAnchor_usmSharpen"),
    pair(Id::SharpenUSMAmountText, "sharpenUSMAmountText", "doSharpenAmountChange", "Amount",
         kWholeSteps, clamped(1, 500), whole_steps(1, 5), "helpAnchor_usmSharpen"),
    pair(Id::SharpenUSMThresholdText, "sharpenUSMThresholdText", "doSharpenThresholdChange",
         "Threshold", kWholeSteps, clamped(0, 255), whole_steps(1, 5), "helpAnchor_usmSharpen"),
    pair(Id::SharpenDoGRadius1Text, "sharpenDoGRadius1Text", "doSharpenDoGRadius1Change",
         "Noise Radius", kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1),
         "helpAnchor_dogSharpen"),
    pair(Id::SharpenDoGRadius2Text, "sharpenDoGRadius2Text", "doSharpenDoGRadius2Change",
         "Sharpen Radius", kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1),
         "helpAnchor_dogSharpen"),
    pair(Id::SharpenDoGAmountText, "sharpenDoGAmountText", "doSharpenDoGAmountChange", "Amount",
         kWholeSteps, clamped(1, 500), whole_steps(1, 5), "helpAnchor_dogSharpen"),
    pair(Id::SharpenRLDeconvolutionRadiusText, "sharpenRLDeconvolutionRadiusText",
         "doSharpenRLRadiusChange", "Radius", kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1),
         "helpAnchor_rlSharpen"),
    pair(Id::SharpenRLDeconvolutionIterationsText, "sharpenRLDeconvolutionIterationsText",
         "doSharpenRLIterationsChange", "Iterations", kWholeSteps, clamped(0, 50),
         whole_steps(1, 5), "helpAnchor_rlSharpen"),
    pair(Id::SharpenHighPassRadiusText, "sharpenHighPassRadiusText",
         "doSharpenHighPassRadiusChange", "Radius", kHundredthsOfAUnit, decimal(),
         float_steps(0.01, 0.1), "helpAnchor_highPassSharpen"),
    pair(Id::SharpenHighPassAmountText, "sharpenHighPassAmountText",
         "doSharpenHighPassAmountChange", "Amount", kWholeSteps, clamped(1, 500), whole_steps(1, 5),
         "helpAnchor_highPassSharpen"),
    pair(Id::SharpenRevealRadiusText, "sharpenRevealRadiusText", "doSharpenRevealRadiusChange",
         "Radius", kHundredthsOfAUnit, decimal(), float_steps(0.01, 0.1),
         "helpAnchor_revealSharpen"),
    pair(Id::SharpenRevealEdgeDetailText, "sharpenRevealEdgeDetailText",
         "doSharpenRevealEdgeDetailChange", "Edge Detail", kWholeSteps, clamped(1, 500),
         whole_steps(1, 5), "helpAnchor_revealSharpen"),
    pair(Id::SharpenRevealMicroDetailText, "sharpenRevealMicroDetailText",
         "doSharpenRevealMicroDetailChange", "Micro Detail", kWholeSteps, clamped(0, 25),
         whole_steps(1, 5), "helpAnchor_revealSharpen"),
    pair(Id::ClarityAmountText, "clarityAmountText", "doClarityAmountChange", "Clarity",
         kWholeSteps, clamped(-100, 100), whole_steps(1, 5), "helpAnchor_clarity")
        .copiedBy("clarityCheckbox", Pane::Detail, {SG::Clarity}, "rawProcessingCheckbox"),
    pair(Id::EdgeMaskAmountText, "edgeMaskAmountText", "doEdgeMaskAmountChange", "Edge Mask Amount",
         kWholeSteps, clamped(0, 100), whole_steps(1, 5), "helpAnchor_edgeMasking"),
    pair(Id::NrRedGreenText, "nrRedGreenText", "doNRRedGreenChange", "Amount", kWholeSteps,
         clamped(0, 30), whole_steps(1, 5), "helpAnchor_chromaSmoothNR"),
    pair(Id::NrBlueText, "nrBlueText", "doNRBlueChange", "Amount", kWholeSteps, clamped(0, 20),
         whole_steps(1, 5), "helpAnchor_lumSmoothNR"),
    pair(Id::NrChromalogicText, "nrChromalogicText", "doNRChromalogicChange", "Amount", kWholeSteps,
         clamped(0, 8), whole_steps(1, 1), "helpAnchor_chromaLogicNR"),
    pair(Id::NrEarlyStageText, "nrEarlyStageText", "doNREarlyStageChange", "Amount", kWholeSteps,
         clamped(0, 20), whole_steps(1, 5), "helpAnchor_earlyStageNR"),
    pair(Id::TcaRedText, "tcaRedText", "doTCARedChange", "Red/Cyan", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_lensCA"),
    pair(Id::TcaBlueText, "tcaBlueText", "doTCABlueChange", "Blue/Yellow", kWholeSteps,
         clamped(-100, 100), whole_steps(1, 5), "helpAnchor_lensCA"),
    pair(Id::DistortionText, "distortionText", "doDistortionAmountChange", "Amount", kWholeSteps,
         clamped(-150, 150), whole_steps(1, 5), "helpAnchor_lensDistortion"),
    pair(Id::VignettingAmountText, "vignettingAmountText", "doVignettingAmountChange", "Amount",
         kWholeSteps, clamped(-100, 100), whole_steps(1, 5), "helpAnchor_lensVignetting"),
    pair(Id::VignettingMidpointText, "vignettingMidpointText", "doVignettingMidpointChange",
         "Midpoint", kWholeSteps, clamped(0, 100), whole_steps(1, 5), "helpAnchor_lensVignetting"),
    pair(Id::VignettingRadiusText, "vignettingRadiusText", "doVignettingRadiusChange", "Radius",
         kWholeSteps, clamped(0, 200), whole_steps(1, 5), "helpAnchor_lensVignetting"),
    pair(Id::VignettingXOffsetText, "vignettingXOffsetText", "doVignettingXOffsetChange",
         "Center X", kWholeSteps, clamped(-100, 100), whole_steps(1, 5),
         "helpAnchor_lensVignetting"),
    pair(Id::VignettingYOffsetText, "vignettingYOffsetText", "doVignettingYOffsetChange",
         "Center Y", kWholeSteps, clamped(-100, 100), whole_steps(1, 5),
         "helpAnchor_lensVignetting"),
    pair(Id::MonotoneHueText, "monotoneHueText", "doMonotoneHueChange", "Hue", kWholeSteps,
         clamped(0, 360), whole_steps(1, 5), nullptr),
    pair(Id::MonotoneSaturationText, "monotoneSaturationText", "doMonotoneSaturationChange",
         "Amount", kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneHueText1, "splitToneHueText1", "doSplitToneHue1Change", "Hue", kWholeSteps,
         clamped(0, 360), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneSaturationText1, "splitToneSaturationText1", "doSplitToneSaturation1Change",
         "Amount", kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneBalanceText1, "splitToneBalanceText1", "doSplitToneBalance1Change", "Range",
         kWholeSteps, clamped(0, 200), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneBalanceText, "splitToneBalanceText", "doSplitToneBalanceChange", "Balance",
         kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneBalanceText2, "splitToneBalanceText2", "doSplitToneBalance2Change", "Range",
         kWholeSteps, clamped(0, 200), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneHueText2, "splitToneHueText2", "doSplitToneHue2Change", "Hue", kWholeSteps,
         clamped(0, 360), whole_steps(1, 5), nullptr),
    pair(Id::SplitToneSaturationText2, "splitToneSaturationText2", "doSplitToneSaturation2Change",
         "Amount", kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::WarmCoolToneShadowsText, "warmCoolToneShadowsText", "doWarmCoolToningShadowsChange",
         "Shadows", kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::WarmCoolToneMidtonesText, "warmCoolToneMidtonesText", "doWarmCoolToningMidtonesChange",
         "Midtones", kWholeSteps, clamped(-100, 100), whole_steps(1, 5), nullptr),
    pair(Id::WarmCoolToneHighlightsText, "warmCoolToneHighlightsText",
         "doWarmCoolToningHighlightsChange", "Highlights", kWholeSteps, clamped(-100, 100),
         whole_steps(1, 5), nullptr),
    pair(Id::BwHueText, "bwHueText", "doBWHueChange", "Hue", kWholeSteps, clamped(0, 360),
         whole_steps(1, 5), nullptr),
    pair(Id::BwChromaText, "bwChromaText", "doBWChromaChange", "Chroma", kWholeSteps,
         clamped(0, 100), whole_steps(1, 5), nullptr),
    pair(Id::BwRedText, "bwRedText", "doBWRedChange", "Red", kWholeSteps, clamped(-200, 200),
         whole_steps(1, 5), nullptr),
    pair(Id::BwGreenText, "bwGreenText", "doBWGreenChange", "Green", kWholeSteps,
         clamped(-200, 200), whole_steps(1, 5), nullptr),
    pair(Id::BwBlueText, "bwBlueText", "doBWBlueChange", "Blue", kWholeSteps, clamped(-200, 200),
         whole_steps(1, 5), nullptr),
    pair(Id::BwConstantText, "bwConstantText", "doBWConstantChange", "Constant", kWholeSteps,
         clamped(-200, 200), whole_steps(1, 5), nullptr),
    pair(Id::RotationAdjustmentText, "rotationAdjustmentText", "doRotationAdjustmentChange",
         "Straighten", kHundredthsOfAUnit, decimal(), float_steps(0.1, 1), nullptr),
    popup(Id::ExposureTypePopup, "exposureTypePopup", "doExposureTypeChange", "Exposure Type"),
    popup(Id::HighlightCorrectionPopup, "highlightCorrectionPopup", "doHighlightCorrectionChange",
          "Highlight Correction"),
    popup(Id::ShadowCorrectionPopup, "shadowCorrectionPopup", "doShadowCorrectionChange",
          "Shadow Correction"),
    popup(Id::BrightnessTypePopup, "brightnessTypePopup", "doBrightnessTypeChange",
          "Brightness Type"),
    popup(Id::ContrastTypePopup, "contrastTypePopup", "doContrastTypeChange", "Contrast Type"),
    popup(Id::SaturationTypePopup, "saturationTypePopup", "doSaturationTypeChange",
          "Saturation Type"),
    box(Id::InvertNegativeCheckbox, "invertNegativeCheckbox", "doInvertNegativeChange",
        "Invert Negative"),
    popup(Id::ColorMatrixBaselineExposurePopup, "colorMatrixBaselineExposurePopup",
          "doColorMatrixBaselineExposurePopupChange", "Baseline Exposure"),
    popup(Id::ColorMatrixFlarePopup, "colorMatrixFlarePopup", "doColorMatrixFlarePopupChange",
          "Black Level"),
    popup(Id::ColorMatrixBlackLimitPopup, "colorMatrixBlackLimitPopup",
          "doColorMatrixBlackLimitPopupChange", "Black Limit"),
    popup(Id::ColorMatrixWhiteLevelPopup, "colorMatrixWhiteLevelPopup",
          "doColorMatrixWhiteLevelPopupChange", "White Level"),
    popup(Id::ColorMatrixWhiteLimitPopup, "colorMatrixWhiteLimitPopup",
          "doColorMatrixWhiteLimitPopupChange", "White Limit"),
    popup(Id::SharpenPopup, "sharpenPopup", "doSharpenTypeChange", "Method"),
    popup(Id::SharpenHighPassTypePopup, "sharpenHighPassTypePopup", "doSharpenHighPassTypeChange",
          "Blend"),
    popup(Id::SharpenRevealTypePopup, "sharpenRevealTypePopup", "doSharpenRevealTypeChange",
          "Blend"),
    popup(Id::EdgeMaskTypePopup, "edgeMaskTypePopup", "doEdgeMaskTypeChange", "Edge Mask"),
    popup(Id::ClarityTypePopup, "clarityTypePopup", "doClarityTypeChange", "Clarity Type"),
});

// Compares every row's id with its position, so that panelControl() may use an id as a subscript.
constexpr bool rowsFollowTheIds() {
  // The bound is the number of rows, not of ids, so an id appended to the enum needs its row added
  // along with it.
  for (size_t index = 0; index < kRows.size(); ++index)
    if (static_cast<size_t>(kRows[index].id) != index) return false;
  return true;
}
// Stops the build when rows and ids are ordered differently. Were the hue and saturation rows
// swapped, panelControl(HueText) would otherwise return saturation's row, and the hue control
// would quietly edit another setting.
static_assert(rowsFollowTheIds());

}  // namespace panel_control_rows

// Lets users walk the rows without knowing the array's length or the namespace that builds it. The
// view owns nothing; it stays valid because the array has static storage.
inline constexpr std::span<const PanelControl> kPanelControls = panel_control_rows::kRows;

// Takes constant time and works in constant expressions, so names can be fixed at compile time.
// The id must be one that has a row.
constexpr const PanelControl& panelControl(PanelControlId id) {
  // The subscript is not range-checked, so a number cast to PanelControlId must be tested against
  // the size of the table beforehand. The reference is to the table's own row, not a copy.
  return kPanelControls[static_cast<size_t>(id)];
}

// The row of the control named `name`; null when the table has none.
const PanelControl* findPanelControl(std::string_view name);

// The exposure and tone pane's controls, top to bottom.
inline constexpr PanelControlId kTonePaneRows[] = {
    PanelControlId::ExposureTypePopup,
    PanelControlId::ExposureText,
    PanelControlId::InvertNegativeCheckbox,
    PanelControlId::HighlightRecoveryText,
    PanelControlId::HighlightCorrectionPopup,
    PanelControlId::ShadowFineTuneText,
    PanelControlId::ShadowCorrectionPopup,
    PanelControlId::BrightnessTypePopup,
    PanelControlId::BrightnessHighlightsText,
    PanelControlId::BrightnessMidtonesText,
    PanelControlId::BrightnessShadowsText,
    PanelControlId::ShadowsText,
    PanelControlId::HighlightsText,
    PanelControlId::ContrastTypePopup,
    PanelControlId::ContrastText,
    PanelControlId::FillLightText,
    PanelControlId::HueText,
    PanelControlId::SaturationTypePopup,
    PanelControlId::SaturationText,
    PanelControlId::VibranceText,
};
