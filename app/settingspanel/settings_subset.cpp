#include "app/settingspanel/settings_subset.h"

#include <algorithm>

#include "settings/qv_settings.h"

namespace {

constexpr SubsetItem kItems[] = {
    {"cameraAdvancedCheckbox", SubsetPane::Exp, 0x1, 0},
    {"cameraCurveCheckbox", SubsetPane::Exp, 0x2, 0},
    {"exposureCheckbox", SubsetPane::Exp, 0x4, 0},
    {"fillLightCheckbox", SubsetPane::Exp, 0, 0x1},
    {"contrastCheckbox", SubsetPane::Exp, 0, 0x2},
    {"blackFineTuneCheckbox", SubsetPane::Exp, 0, 0x4},
    {"shadowsCheckbox", SubsetPane::Exp, 0, 0x8},
    {"brightnessCheckbox", SubsetPane::Exp, 0, 0x10},
    {"highlightsCheckbox", SubsetPane::Exp, 0, 0x20},
    {"highlightRecoveryCheckbox", SubsetPane::Exp, 0, 0x40},
    {"inputProfileCheckbox", SubsetPane::Color, 0x800, 0},
    {"colorStyleCheckbox", SubsetPane::Color, 0, 0x80},
    {"whiteBalanceCheckbox", SubsetPane::Color, 0x8, 0},
    {"whiteBalanceFineTuneCheckbox", SubsetPane::Color, 0, 0x100},
    {"saturationheckbox", SubsetPane::Color, 0, 0x200},
    {"vibranceCheckbox", SubsetPane::Color, 0, 0x400},
    {"hueCheckbox", SubsetPane::Color, 0, 0x800},
    {"monochromeMethodCheckbox", SubsetPane::Mono, 0x10, 0},
    {"toningCheckbox", SubsetPane::Mono, 0, 0x1000},
    {"rgbCurvesCheckbox", SubsetPane::Curves, 0x1000, 0x2000},
    {"labCurvesCheckbox", SubsetPane::Curves, 0, 0x4000},
    {"rawProcessingCheckbox", SubsetPane::Detail, 0, 0x8000},
    {"clarityCheckbox", SubsetPane::Detail, 0, 0x10000},
    {"sharpeningCheckbox", SubsetPane::Detail, 0x80, 0},
    {"noiseReductionCheckbox", SubsetPane::Detail, 0x100, 0},
    {"lensProfileCheckbox", SubsetPane::Lens, 0, 0x20000},
    {"chromaticAberrationCheckbox", SubsetPane::Lens, 0, 0x40000},
    {"distortionCheckbox", SubsetPane::Lens, 0, 0x80000},
    {"vignettingCheckbox", SubsetPane::Lens, 0, 0x100000},
    {"orientationCheckbox", SubsetPane::Out, 0x200, 0},
    {"croppingCheckbox", SubsetPane::Out, 0x400, 0},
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
