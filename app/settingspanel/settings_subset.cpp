#include "app/settingspanel/settings_subset.h"

#include <algorithm>

#include "settings/qv_settings.h"

namespace {

// A box shows its panel control's title where the group has one control; the others name
// their group here.
constexpr SubsetItem kItems[] = {
    {"Camera Advanced", "cameraAdvancedCheckbox", SubsetPane::Exp, {SubsetGroup::ColorMatrix}},
    {"Tone Curve", "cameraCurveCheckbox", SubsetPane::Exp, {SubsetGroup::CameraToneCurve}},
    {PanelControlId::ExposureText, "exposureCheckbox", SubsetPane::Exp, {SubsetGroup::Exposure}},
    {PanelControlId::FillLightText, "fillLightCheckbox", SubsetPane::Exp, {SubsetGroup::FillLight}},
    {PanelControlId::ContrastText, "contrastCheckbox", SubsetPane::Exp, {SubsetGroup::Contrast}},
    {"Black Fine Tune", "blackFineTuneCheckbox", SubsetPane::Exp, {SubsetGroup::BlackFineTune}},
    {PanelControlId::ShadowsText, "shadowsCheckbox", SubsetPane::Exp, {SubsetGroup::Shadows}},
    {"Brightness", "brightnessCheckbox", SubsetPane::Exp, {SubsetGroup::Brightness}},
    {PanelControlId::HighlightsText,
     "highlightsCheckbox",
     SubsetPane::Exp,
     {SubsetGroup::Highlights}},
    {PanelControlId::HighlightRecoveryText,
     "highlightRecoveryCheckbox",
     SubsetPane::Exp,
     {SubsetGroup::HighlightRecovery}},
    {"Input Profile", "inputProfileCheckbox", SubsetPane::Color, {SubsetGroup::InputProfile}},
    {"Color Style", "colorStyleCheckbox", SubsetPane::Color, {SubsetGroup::ColorStyle}},
    {"White Balance", "whiteBalanceCheckbox", SubsetPane::Color, {SubsetGroup::WhiteBalance}},
    {"White Balance Fine Tune",
     "whiteBalanceFineTuneCheckbox",
     SubsetPane::Color,
     {SubsetGroup::WhiteBalanceFineTune}},
    {PanelControlId::SaturationText,
     "saturationheckbox",
     SubsetPane::Color,
     {SubsetGroup::Saturation}},
    {PanelControlId::VibranceText, "vibranceCheckbox", SubsetPane::Color, {SubsetGroup::Vibrance}},
    {PanelControlId::HueText, "hueCheckbox", SubsetPane::Color, {SubsetGroup::Hue}},
    {"Monochrome Method", "monochromeMethodCheckbox", SubsetPane::Mono, {SubsetGroup::Monochrome}},
    {"Toning", "toningCheckbox", SubsetPane::Mono, {SubsetGroup::Toning}},
    {"RGB Curves",
     "rgbCurvesCheckbox",
     SubsetPane::Curves,
     {SubsetGroup::WorkingProfile, SubsetGroup::RGBCurves}},
    {"Lab Curves", "labCurvesCheckbox", SubsetPane::Curves, {SubsetGroup::LabCurves}},
    {"Raw Processing", "rawProcessingCheckbox", SubsetPane::Detail, {SubsetGroup::RawProcessing}},
    {PanelControlId::ClarityAmountText,
     "clarityCheckbox",
     SubsetPane::Detail,
     {SubsetGroup::Clarity}},
    {"Sharpening", "sharpeningCheckbox", SubsetPane::Detail, {SubsetGroup::Sharpening}},
    {"Noise Reduction",
     "noiseReductionCheckbox",
     SubsetPane::Detail,
     {SubsetGroup::NoiseReduction}},
    {"Lens Profile", "lensProfileCheckbox", SubsetPane::Lens, {SubsetGroup::LensProfile}},
    {"Chromatic Aberration",
     "chromaticAberrationCheckbox",
     SubsetPane::Lens,
     {SubsetGroup::ChromaticAberration}},
    {"Distortion", "distortionCheckbox", SubsetPane::Lens, {SubsetGroup::Distortion}},
    {"Vignetting", "vignettingCheckbox", SubsetPane::Lens, {SubsetGroup::Vignetting}},
    {"Orientation", "orientationCheckbox", SubsetPane::Out, {SubsetGroup::Orientation}},
    {"Cropping", "croppingCheckbox", SubsetPane::Out, {SubsetGroup::Crop}},
};
static_assert(std::size(kItems) == 31);

constexpr std::string_view kPaneOutlets[kSubsetPaneCount] = {
    "expPaneCheckbox",    "colorPaneCheckbox", "monoPaneCheckbox", "curvesPaneCheckbox",
    "detailPaneCheckbox", "lensPaneCheckbox",  "outPaneCheckbox"};

// Panes whose box, when on, stands for all of the pane's groups; the others always go by
// their item boxes.
bool paneBoxChoosesAll(SubsetPane pane) {
  return pane == SubsetPane::Exp || pane == SubsetPane::Color || pane == SubsetPane::Detail ||
         pane == SubsetPane::Lens;
}

}  // namespace

std::span<const SubsetItem> settingsSubsetItems() { return kItems; }

std::string_view subsetPaneOutlet(SubsetPane pane) {
  return kPaneOutlets[static_cast<size_t>(pane)];
}

SettingsSubsetBoxes::SettingsSubsetBoxes() { setAll(true); }

void SettingsSubsetBoxes::paneClicked(SubsetPane pane, BoxState stateAfterClick) {
  const bool on = stateAfterClick != BoxState::Off;
  panes_[index(pane)] = on ? BoxState::On : BoxState::Off;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (kItems[i].pane == pane) items_[i] = on;
  }
}

void SettingsSubsetBoxes::itemClicked(size_t item, bool on) {
  items_.at(item) = on;
  recomputePanes();
}

void SettingsSubsetBoxes::setAll(bool on) {
  panes_.fill(on ? BoxState::On : BoxState::Off);
  items_.fill(on);
}

void SettingsSubsetBoxes::recomputePanes() {
  for (size_t p = 0; p < kSubsetPaneCount; ++p) {
    size_t total = 0, chosen = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (static_cast<size_t>(kItems[i].pane) != p) continue;
      ++total;
      if (items_[i]) ++chosen;
    }
    panes_[p] = chosen == total ? BoxState::On : chosen > 0 ? BoxState::Mixed : BoxState::Off;
  }
}

SubsetMasks SettingsSubsetBoxes::masks() const {
  if (std::all_of(panes_.begin(), panes_.end(), [](BoxState s) { return s == BoxState::On; })) {
    return {};
  }
  uint32_t type = 0, type2 = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const SubsetItem& item = kItems[i];
    const BoxState paneState = pane(item.pane);
    const bool chosen =
        paneBoxChoosesAll(item.pane)
            ? paneState == BoxState::On || (paneState == BoxState::Mixed && items_[i])
            : items_[i];
    if (!chosen) continue;
    type |= item.bits1;
    type2 |= item.bits2;
  }
  return {static_cast<int32_t>(type), static_cast<int32_t>(type2)};
}

void SettingsPasteboard::copyWhole(const QVSettings* settings) {
  held_.reset();
  if (settings) held_ = settings->copyWithZone();
}

void SettingsPasteboard::copySubset(const QVSettings* settings, SubsetMasks masks) {
  if (masks.whole()) {
    copyWhole(settings);
    return;
  }
  if (masks.empty()) return;
  held_.reset();
  if (!settings) return;
  held_ = settings->copyWithZone();
  held_->setSubsetType(masks.subsetType);
  held_->setSubsetType2(masks.subsetType2);
}
