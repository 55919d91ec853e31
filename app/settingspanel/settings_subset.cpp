/*
 * Builds, at compile time, the ordered list of item boxes for choosing settings groups, and turns
 * the state of the boxes into the two masks a partial copy carries. That list also fixes the
 * numbering: SettingsSubsetBoxes keeps one flag per item at the item's index in it, and each click
 * updates item and pane states together so that they agree. The masks can then be handed to
 * SettingsPasteboard, which copies a settings record and writes them on the copy.
 */
#include "app/settingspanel/settings_subset.h"

#include <algorithm>
#include <array>

#include "app/settingspanel/panel_control_table.h"
#include "settings/qv_settings.h"

namespace {

struct TitledBox {
  std::string_view title;
  SubsetBox box;
};

// The boxes no one control stands for; a control's own box is in the panel's table.
constexpr TitledBox kOwnBoxes[] = {
    {"Camera Advanced", {"cameraAdvancedCheckbox", SubsetPane::Exp, {SG::ColorMatrix}, {}}},
    {"Tone Curve",
     {"cameraCurveCheckbox", SubsetPane::Exp, {SG::CameraToneCurve}, "cameraAdvancedCheckbox"}},
    {"Black Fine Tune",
     {"blackFineTuneCheckbox", SubsetPane::Exp, {SG::BlackFineTune}, "contrastCheckbox"}},
    {"Brightness", {"brightnessCheckbox", SubsetPane::Exp, {SG::Brightness}, "shadowsCheckbox"}},
    {"Input Profile", {"inputProfileCheckbox", SubsetPane::Color, {SG::InputProfile}, {}}},
    {"Color Style",
     {"colorStyleCheckbox", SubsetPane::Color, {SG::ColorStyle}, "inputProfileCheckbox"}},
    {"White Balance",
     {"whiteBalanceCheckbox", SubsetPane::Color, {SG::WhiteBalance}, "colorStyleCheckbox"}},
    {"White Balance Fine Tune",
     {"whiteBalanceFineTuneCheckbox",
      SubsetPane::Color,
      {SG::WhiteBalanceFineTune},
      "whiteBalanceCheckbox"}},
    {"Monochrome Method", {"monochromeMethodCheckbox", SubsetPane::Mono, {SG::Monochrome}, {}}},
    {"Toning", {"toningCheckbox", SubsetPane::Mono, {SG::Toning}, "monochromeMethodCheckbox"}},
    {"RGB Curves",
     {"rgbCurvesCheckbox", SubsetPane::Curves, {SG::WorkingProfile, SG::RGBCurves}, {}}},
    {"Lab Curves", {"labCurvesCheckbox", SubsetPane::Curves, {SG::LabCurves}, "rgbCurvesCheckbox"}},
    {"Raw Processing", {"rawProcessingCheckbox", SubsetPane::Detail, {SG::RawProcessing}, {}}},
    {"Sharpening", {"sharpeningCheckbox", SubsetPane::Detail, {SG::Sharpening}, "clarityCheckbox"}},
    {"Noise Reduction",
     {"noiseReductionCheckbox", SubsetPane::Detail, {SG::NoiseReduction}, "sharpeningCheckbox"}},
    {"Lens Profile", {"lensProfileCheckbox", SubsetPane::Lens, {SG::LensProfile}, {}}},
    {"Chromatic Aberration",
     {"chromaticAberrationCheckbox",
      SubsetPane::Lens,
      {SG::ChromaticAberration},
      "lensProfileCheckbox"}},
    {"Distortion",
     {"distortionCheckbox", SubsetPane::Lens, {SG::Distortion}, "chromaticAberrationCheckbox"}},
    {"Vignetting",
     {"vignettingCheckbox", SubsetPane::Lens, {SG::Vignetting}, "distortionCheckbox"}},
    {"Orientation", {"orientationCheckbox", SubsetPane::Out, {SG::Orientation}, {}}},
    {"Cropping", {"croppingCheckbox", SubsetPane::Out, {SG::Crop}, "orientationCheckbox"}},
};

constexpr bool has_box(const PanelControl& row) { return !row.subsetBox.outlet.empty(); }

// Twenty-one own boxes and the table rows that have a box; the assertion on kItems below pins the
// sum at 31, so ten come from the table. A row without a box is told by its empty outlet name.
constexpr size_t kItemCount =
    std::size(kOwnBoxes) +
    static_cast<size_t>(std::count_if(kPanelControls.begin(), kPanelControls.end(), has_box));

// Every box, own ones first, then the table's in the order of its rows.
constexpr std::array<TitledBox, kItemCount> all_boxes() {
  std::array<TitledBox, kItemCount> boxes{};
  size_t count = 0;
  for (const TitledBox& own : kOwnBoxes) boxes[count++] = own;
  for (const PanelControl& row : kPanelControls)
    if (has_box(row)) boxes[count++] = {row.title, row.subsetBox};
  return boxes;
}

struct OrderedItems {
  std::array<SubsetItem, kItemCount> items{};
  size_t placed = 0;
};

// Pane by pane, each pane's first box and then the box that follows the last one placed. A
// box that names no placed box stays out, and `placed` falls short.
constexpr OrderedItems ordered_items() {
  const std::array<TitledBox, kItemCount> boxes = all_boxes();
  OrderedItems ordered;
  for (size_t pane = 0; pane < kSubsetPaneCount; ++pane) {
    std::string_view previous;
    // Each pass places one box and starts the search again from the top. In the Color pane the
    // empty `previous` picks Input Profile, whose outlet then picks Color Style, then White
    // Balance, and so on until no box follows. The bound on `placed` keeps writes inside the array
    // even if repeated outlet names closed a loop.
    for (bool found = true; found && ordered.placed < kItemCount;) {
      found = false;
      for (const TitledBox& candidate : boxes) {
        const SubsetBox& box = candidate.box;
        // The first match wins, so when two boxes of a pane name the same predecessor the second
        // stays out, and the assertion below stops the build.
        if (static_cast<size_t>(box.pane) != pane || box.follows != previous) continue;
        ordered.items[ordered.placed++] = {candidate.title, box.outlet, box.pane, box.groups.mask1,
                                           box.groups.mask2};
        previous = box.outlet;
        found = true;
        break;
      }
    }
  }
  return ordered;
}

constexpr OrderedItems kOrdered = ordered_items();
static_assert(kOrdered.placed == kItemCount, "every box follows another box of its pane");
constexpr std::array<SubsetItem, kItemCount> kItems = kOrdered.items;
// Ties the list to the header's array of 31 flags, which is indexed in step with kItems. A new box
// needs both numbers changed.
static_assert(kItems.size() == 31);

// Indexed by the value of SubsetPane, so the names must stand in the order of its enumerators.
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
  // A click that lands on the mixed state counts as on, so a pane click never leaves the pane
  // mixed; only itemClicked can do that, through recomputePanes.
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
    // With three items, three chosen give On, one or two give Mixed and none gives Off. Each pane
    // has at least one own box above, so the first test never compares 0 with 0.
    panes_[p] = chosen == total ? BoxState::On : chosen > 0 ? BoxState::Mixed : BoxState::Off;
  }
}

SubsetMasks SettingsSubsetBoxes::masks() const {
  if (std::all_of(panes_.begin(), panes_.end(), [](BoxState s) { return s == BoxState::On; })) {
    // The default masks are both -1, the mark of whole settings. Joining the bits of every item
    // would give only the groups that have a box, which need not fill all 32 bits.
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
  // Tested before the reset, so a copy with nothing chosen keeps the earlier one. With groups
  // chosen but no settings, the held copy is dropped and nothing replaces it.
  if (masks.empty()) return;
  held_.reset();
  if (!settings) return;
  held_ = settings->copyWithZone();
  held_->setSubsetType(masks.subsetType);
  held_->setSubsetType2(masks.subsetType2);
}
