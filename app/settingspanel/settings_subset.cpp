#include "app/settingspanel/settings_subset.h"

#include <algorithm>

#include "settings/qv_settings.h"

namespace {

constexpr SubsetItem kItems[] = {
    {"cameraAdvancedCheckbox", SubsetPane::Exp, {SubsetGroup::ColorMatrix}},
    {"cameraCurveCheckbox", SubsetPane::Exp, {SubsetGroup::CameraToneCurve}},
    {"exposureCheckbox", SubsetPane::Exp, {SubsetGroup::Exposure}},
    {"fillLightCheckbox", SubsetPane::Exp, {SubsetGroup::FillLight}},
    {"contrastCheckbox", SubsetPane::Exp, {SubsetGroup::Contrast}},
    {"blackFineTuneCheckbox", SubsetPane::Exp, {SubsetGroup::BlackFineTune}},
    {"shadowsCheckbox", SubsetPane::Exp, {SubsetGroup::Shadows}},
    {"brightnessCheckbox", SubsetPane::Exp, {SubsetGroup::Brightness}},
    {"highlightsCheckbox", SubsetPane::Exp, {SubsetGroup::Highlights}},
    {"highlightRecoveryCheckbox", SubsetPane::Exp, {SubsetGroup::HighlightRecovery}},
    {"inputProfileCheckbox", SubsetPane::Color, {SubsetGroup::InputProfile}},
    {"colorStyleCheckbox", SubsetPane::Color, {SubsetGroup::ColorStyle}},
    {"whiteBalanceCheckbox", SubsetPane::Color, {SubsetGroup::WhiteBalance}},
    {"whiteBalanceFineTuneCheckbox", SubsetPane::Color, {SubsetGroup::WhiteBalanceFineTune}},
    {"saturationheckbox", SubsetPane::Color, {SubsetGroup::Saturation}},
    {"vibranceCheckbox", SubsetPane::Color, {SubsetGroup::Vibrance}},
    {"hueCheckbox", SubsetPane::Color, {SubsetGroup::Hue}},
    {"monochromeMethodCheckbox", SubsetPane::Mono, {SubsetGroup::Monochrome}},
    {"toningCheckbox", SubsetPane::Mono, {SubsetGroup::Toning}},
    {"rgbCurvesCheckbox",
     SubsetPane::Curves,
     {SubsetGroup::WorkingProfile, SubsetGroup::RGBCurves}},
    {"labCurvesCheckbox", SubsetPane::Curves, {SubsetGroup::LabCurves}},
    {"rawProcessingCheckbox", SubsetPane::Detail, {SubsetGroup::RawProcessing}},
    {"clarityCheckbox", SubsetPane::Detail, {SubsetGroup::Clarity}},
    {"sharpeningCheckbox", SubsetPane::Detail, {SubsetGroup::Sharpening}},
    {"noiseReductionCheckbox", SubsetPane::Detail, {SubsetGroup::NoiseReduction}},
    {"lensProfileCheckbox", SubsetPane::Lens, {SubsetGroup::LensProfile}},
    {"chromaticAberrationCheckbox", SubsetPane::Lens, {SubsetGroup::ChromaticAberration}},
    {"distortionCheckbox", SubsetPane::Lens, {SubsetGroup::Distortion}},
    {"vignettingCheckbox", SubsetPane::Lens, {SubsetGroup::Vignetting}},
    {"orientationCheckbox", SubsetPane::Out, {SubsetGroup::Orientation}},
    {"croppingCheckbox", SubsetPane::Out, {SubsetGroup::Crop}},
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
