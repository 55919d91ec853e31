/*
 * Runs the black-and-white and toning controls of the settings panel, keeping controls, colour
 * wells and settings in step. Two tables of Value rows bind a number pair to its getter, setter
 * and undo name, and much of the class is loops over those rows. A user action flows from control
 * to settings and then to the processor, while a settings refresh flows back into the controls.
 * Turning a feature on reads its values from the sliders, so what the controls show while it is
 * off is what it starts with. The controls have to be defined before their actions are registered.
 */
#include "app/settingspanel/black_and_white_controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/settingspanel/box_click.h"
#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/pane_registry.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/black_and_white_types.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

namespace {

// Passed to tellProcessor and to the pair actions: a toning change is reported under Adjustments,
// not under the black-and-white group.
constexpr auto kBWGroup = SettingsGroup::BlackAndWhite;
constexpr auto kToningGroup = SettingsGroup::Adjustments;

enum BWTab : int32_t { kMixerTab = 0, kHueChromaTab = 1, kNoValuesTab = 2 };
constexpr int32_t kMonotonePreset = kFirstToningPreset;

bool is_mixer(int32_t type) { return bwTakesMixerWeights(type); }

// The mixer types share one tab, the toned grey profile has the hue and chroma tab, and other
// types show the tab without values.
int32_t bw_tab(int32_t type) {
  if (is_mixer(type)) return kMixerTab;
  return type == kBwTonedGreyProfile ? kHueChromaTab : kNoValuesTab;
}

struct Weights {
  int32_t red, green, blue;
};

// The mixer presets by tag, 1 to 17.
constexpr Weights kMixerPresets[] = {
    {100, 0, 0},  {0, 100, 0},  {0, 0, 100},  {0, 0, 0},    {40, 30, 30},    {60, 28, 12},
    {78, 22, 0},  {90, 10, 0},  {10, 70, 20}, {5, 15, 80},  {-30, 200, -70}, {0, 0, 0},
    {25, 35, 40}, {18, 41, 41}, {21, 40, 39}, {31, 36, 33}, {27, 36, 37},
};
constexpr int32_t kMixerPresetCount = static_cast<int32_t>(std::size(kMixerPresets));

// Tags start at 1 and the table at 0, so tag 5 reads entry 4, {40, 30, 30}. A tag outside the
// table gives zero weights.
Weights mixer_preset(int32_t tag) {
  if (tag < 1 || tag > kMixerPresetCount) return {0, 0, 0};
  return kMixerPresets[tag - 1];
}

// Split-tone presets from tag 101: shadows hue, amount, range; highlights range; balance;
// highlights hue, amount (the order of the split-tone values below). Later tags take the last.
constexpr std::array<int32_t, 7> kSplitTonePresets[] = {
    {18, 56, 100, 100, -20, 42, 32}, {210, 6, 75, 75, 16, 40, 2},
    {42, 16, 100, 100, -15, 56, 2},  {50, 6, 100, 100, 0, 56, 1},
    {208, 50, 100, 100, 0, 196, 18}, {210, 82, 100, 100, -30, 204, 14},
    {46, 34, 100, 135, -22, 58, 22}, {62, 44, 100, 120, 50, 56, 24},
    {225, 8, 100, 100, 0, 50, 22},   {216, 10, 100, 120, -20, 58, 1},
    {210, 8, 100, 100, 0, 50, 18},
};
// Hue, then amount, in the order of the monotone rows in toning_values.
constexpr std::array<int32_t, 2> kMonotonePresetValues = {30, 28};

// One row per editable number. The member pointers let the same loops read and write settings
// without naming the individual properties.
struct Value {
  PanelControlId control;  // the pair that edits it
  const char* undoName;
  int32_t (QVSettings::*get)() const;
  void (QVSettings::*set)(int32_t);
  int toningType;    // the toning type that takes it; kToningNone for black and white
  // Null for a row that is not a hue; code that touches the well has to check this first.
  const char* well;  // the well a hue recolours
  bool mixerWeight;  // leaves the chosen mixer preset for the custom one

  const char* field() const { return panelControl(control).name; }
};

// The four mixer rows must come first and hue and chroma after them, because the loops split the
// table at kMixerValues.
std::vector<Value> black_and_white_values() {
  using S = QVSettings;
  using Id = PanelControlId;
  return {
      {Id::BwRedText, "Channel Mixer", &S::bwRed, &S::setBWRed, kToningNone, nullptr, true},
      {Id::BwGreenText, "Channel Mixer", &S::bwGreen, &S::setBWGreen, kToningNone, nullptr, true},
      {Id::BwBlueText, "Channel Mixer", &S::bwBlue, &S::setBWBlue, kToningNone, nullptr, true},
      {Id::BwConstantText, "Channel Mixer", &S::bwConstant, &S::setBWConstant, kToningNone, nullptr,
       true},
      {Id::BwHueText, "Custom Tone", &S::bwHue, &S::setBWHue, kToningNone, nullptr, false},
      {Id::BwChromaText, "Custom Tone", &S::bwChroma, &S::setBWChroma, kToningNone, nullptr, false},
  };
}
constexpr size_t kMixerValues = 4;

// In the order a type's values are taken from the sliders and a preset sends them.
std::vector<Value> toning_values() {
  using S = QVSettings;
  using Id = PanelControlId;
  // The wells are taken by position, so kToningWells has to list monotone, shadows and highlights
  // in that order.
  const char* monotoneWell = kToningWells[0].well;
  const char* shadowsWell = kToningWells[1].well;
  const char* highlightsWell = kToningWells[2].well;
  // Order matters within a toning type: applyToningPreset hands out preset numbers to the matching
  // rows one after another. The seven split-tone rows therefore have to line up with the seven
  // columns of kSplitTonePresets.
  return {
      {Id::MonotoneHueText, "Monotone Hue", &S::monotoneHue, &S::setMonotoneHue, kToningMonotone,
       monotoneWell, false},
      {Id::MonotoneSaturationText, "Monotone Amount", &S::monotoneSaturation,
       &S::setMonotoneSaturation, kToningMonotone, nullptr, false},
      {Id::SplitToneHueText1, "Split Toning Shadows Hue", &S::splitToneHue1, &S::setSplitToneHue1,
       kToningSplitTone, shadowsWell, false},
      {Id::SplitToneSaturationText1, "Split Toning Shadows Amount", &S::splitToneSaturation1,
       &S::setSplitToneSaturation1, kToningSplitTone, nullptr, false},
      {Id::SplitToneBalanceText1, "Split Tone Range Shadows", &S::splitToneBalance1,
       &S::setSplitToneBalance1, kToningSplitTone, nullptr, false},
      {Id::SplitToneBalanceText2, "Split Tone Range Highlights", &S::splitToneBalance2,
       &S::setSplitToneBalance2, kToningSplitTone, nullptr, false},
      {Id::SplitToneBalanceText, "Split Tone Balance", &S::splitToneBalance,
       &S::setSplitToneBalance, kToningSplitTone, nullptr, false},
      {Id::SplitToneHueText2, "Split Toning Highlights Hue", &S::splitToneHue2,
       &S::setSplitToneHue2, kToningSplitTone, highlightsWell, false},
      {Id::SplitToneSaturationText2, "Split Toning Highlights Amount", &S::splitToneSaturation2,
       &S::setSplitToneSaturation2, kToningSplitTone, nullptr, false},
      {Id::WarmCoolToneShadowsText, "Warm Cool Toning Shadows", &S::warmCoolToneShadows,
       &S::setWarmCoolToneShadows, kToningWarmCool, nullptr, false},
      {Id::WarmCoolToneMidtonesText, "Warm Cool Toning Midtones", &S::warmCoolToneMidtones,
       &S::setWarmCoolToneMidtones, kToningWarmCool, nullptr, false},
      {Id::WarmCoolToneHighlightsText, "Warm Cool Toning Highlights", &S::warmCoolToneHighlights,
       &S::setWarmCoolToneHighlights, kToningWarmCool, nullptr, false},
  };
}

// What the controls of toning show while it is off: where a newly enabled toning starts.
struct StartingValue {
  PanelControlId control;
  int32_t value;
};
// Covers hues and amounts only; split-tone ranges, balance and the warm/cool values keep whatever
// their controls last showed.
constexpr StartingValue kToningStart[] = {
    {PanelControlId::MonotoneHueText, 34},   {PanelControlId::MonotoneSaturationText, 8},
    {PanelControlId::SplitToneHueText1, 42}, {PanelControlId::SplitToneSaturationText1, 16},
    {PanelControlId::SplitToneHueText2, 36}, {PanelControlId::SplitToneSaturationText2, 2},
};

std::vector<PopupItem> mixer_preset_items() {
  std::vector<PopupItem> items;
  for (int32_t tag = 1; tag <= kMixerPresetCount; ++tag) {
    const Weights w = mixer_preset(tag);
    // The titles are made from the weights, so a changed table entry renames its item: tag 5 reads
    // "Red 40, Green 30, Blue 30".
    items.emplace_back(tag, "Red " + std::to_string(w.red) + ", Green " + std::to_string(w.green) +
                                ", Blue " + std::to_string(w.blue));
  }
  items.emplace_back(kBWCustomPreset, "Custom");
  return items;
}

std::vector<PopupItem> toning_type_items() {
  std::vector<PopupItem> items = {{kToningMonotone, "Monotone"},
                                  {kToningSplitTone, "Split Tone"},
                                  {kToningWarmCool, "Warm/Cool"},
                                  PopupItem::separatorItem(),
                                  {kMonotonePreset, "Sepia"}};
  // Split-tone tags follow directly after the monotone preset's, so row 0 gets kMonotonePreset + 1
  // and the title "Split Tone Preset 1". applyToningPreset reverses this arithmetic.
  for (size_t i = 0; i < std::size(kSplitTonePresets); ++i) {
    items.emplace_back(kMonotonePreset + 1 + static_cast<int32_t>(i),
                       "Split Tone Preset " + std::to_string(i + 1));
  }
  return items;
}

// An unknown name gives kToningWells.size(), one past the last well; ToningWells passes the result
// to at().
size_t well_index(std::string_view well) {
  const auto found = std::find_if(kToningWells.begin(), kToningWells.end(),
                                  [well](const ToningWell& entry) { return entry.well == well; });
  return static_cast<size_t>(found - kToningWells.begin());
}

class BlackAndWhiteControls {
 public:
  // The controller is kept by reference and has to outlive this object. controls_ is taken from
  // it, and the wells are shared with the pane's registry.
  BlackAndWhiteControls(QVSettingsController& controller, std::shared_ptr<ToningWells> wells)
      : controller_(controller),
        controls_(controller.controls()),
        wells_(std::move(wells)),
        bwValues_(black_and_white_values()),
        toningValues_(toning_values()) {}

  void define() {
    controls_.defineBox(kBWEnabledBox);
    controls_.defineBox(kBWPreserveLuminosityBox);
    controls_.defineBox(kToningEnabledBox);
    controls_.definePopup(kBWPopup, {{kBwGreyProfile, "Grey Profile"},
                                     {kBwLightnessMixer, "Lightness Mixer"},
                                     {kBwGreyLightness, "Grey Lightness"},
                                     {kBwLightnessMixerAlternate, "Lightness Mixer (Alternate)"},
                                     {kBwTonedGreyProfile, "Hue and Chroma"},
                                     {kBwChannelMixer, "Channel Mixer"},
                                     {kBwLinearMixer, "Linear Channel Mixer"},
                                     {kBwGammaMixer, "Gamma Channel Mixer"},
                                     {kBwGammaRatioMixer, "Gamma Ratio Channel Mixer"}});
    // A default selection matters even while black and white is off: bwEnabledChange takes its
    // type from this pop-up when the box is turned on.
    controls_.selectPopupTag(kBWPopup, kBwChannelMixer);
    controls_.definePopup(
        kBWTabView,
        {{kMixerTab, "Channel Mixer"}, {kHueChromaTab, "Hue and Chroma"}, {kNoValuesTab, "None"}});
    controls_.selectPopupTag(kBWTabView, kMixerTab);
    controls_.definePopup(kBWPresetPopup, mixer_preset_items());
    controls_.definePopup(kToningTypePopup, toning_type_items());
    controls_.selectPopupTag(kToningTypePopup, kToningMonotone);
    controls_.definePopup(kToningTabView, {{0, "Monotone"}, {1, "Split Tone"}, {2, "Warm/Cool"}});
    controls_.selectPopupTag(kToningTabView, 0);
    for (const std::vector<Value>* table : {&bwValues_, &toningValues_}) {
      for (const Value& value : *table) {
        // The slider's limits come from the same rule as the typed field, so both accept the same
        // range.
        const TypedRule& range = panelControl(value.control).typed;
        controls_.definePair(value.field(), range.minimum, range.maximum);
      }
    }
    // The controls start from the settings' own values, so a box turned on first reads them.
    if (const auto settings = controller_.currentSettings()) {
      for (const std::vector<Value>* table : {&bwValues_, &toningValues_}) {
        for (const Value& value : *table)
          showInteger(controls_, value.field(), ((*settings).*value.get)());
      }
      // Selects the preset in the pop-up without running bwPresetChange, so the weights just shown
      // are not replaced.
      controls_.selectPopupTag(kBWPresetPopup, settings->bwPreset());
    }
  }

  // Each action holds `self`, so the registered actions keep this object alive after
  // addBlackAndWhiteControls has returned.
  void registerActions(const std::shared_ptr<BlackAndWhiteControls>& self) {
    controller_.setControlAction(kDoBWEnabledChange,
                                 [self](const ControlSender& s) { self->bwEnabledChange(s); });
    controller_.setControlAction(kDoBWTypeChange,
                                 [self](const ControlSender& s) { self->bwTypeChange(s); });
    controller_.setControlAction(kDoBWPresetChange,
                                 [self](const ControlSender&) { self->bwPresetChange(); });
    controller_.setControlAction(kDoBWPreserveLuminosityChange, [self](const ControlSender& s) {
      self->preserveLuminosityChange(s);
    });
    controller_.setControlAction(kDoToningEnabledChange,
                                 [self](const ControlSender& s) { self->toningEnabledChange(s); });
    controller_.setControlAction(kDoToningTypeChange,
                                 [self](const ControlSender& s) { self->toningTypeChange(s); });
    // `well` is itself a reference, so capturing it by reference binds the action to the array's
    // element and not to a loop variable that ends with the pass.
    for (const ToningWell& well : kToningWells) {
      controller_.setControlAction(well.action,
                                   [self, &well](const ControlSender&) { self->wellPicked(well); });
    }
    // The rows are passed from the member tables, not from copies, because the actions keep
    // references to them.
    for (const Value& value : bwValues_) registerValue(self, value, kBWGroup);
    for (const Value& value : toningValues_) registerValue(self, value, kToningGroup);
    // One refresh covers both halves, going from settings to controls without recording undo or
    // telling the processor.
    controller_.addSettingsRefresh([self](const QVSettings& settings) {
      self->refreshBlackAndWhite(settings);
      self->refreshToning(settings);
    });
  }

 private:
  void registerValue(const std::shared_ptr<BlackAndWhiteControls>& self, const Value& value,
                     SettingsGroup group) {
    // The getter is copied into its action, while the setter goes through store so that the well
    // and the preset pop-up follow the number.
    addIntegerPairAction(
        controller_, {value.control, value.undoName,
                      [get = value.get](const QVSettings& settings) { return (settings.*get)(); },
                      [self, &value](QVSettings& settings, int32_t stored) {
                        self->store(value, settings, stored);
                      },
                      group});
  }

  // Common end of an edit to a single number, whether it comes from the pair itself or is sent by
  // a toning preset or a picked well. For a hue row, `stored` is also the hue given to the well.
  void store(const Value& value, QVSettings& settings, int32_t stored) {
    if (value.well) wells_->setColor(value.well, withHue(wells_->color(value.well), stored));
    (settings.*value.set)(stored);
    // A weight edited by hand no longer matches a preset, so setting, pop-up and remembered tag
    // all move to Custom. Resetting the remembered tag lets the user pick the earlier preset
    // again; otherwise bwPresetChange would ignore it as unchanged.
    if (value.mixerWeight) {
      settings.setBWPreset(kBWCustomPreset);
      controls_.selectPopupTag(kBWPresetPopup, kBWCustomPreset);
      currentBWPresetTag_ = kBWCustomPreset;
    }
  }

  int32_t slider(const Value& value) const {
    // Drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int32_t>(std::trunc(controls_.pair(value.field()).slider));
  }

  // The tag a popup action goes by: a replayed number selects its item first.
  std::optional<int32_t> chosenTag(const char* popup, const ControlSender& sender) {
    // On a click the pop-up already shows the choice, and the result is empty if nothing is
    // selected. A number comes with the tag itself, so the pop-up has to be moved to match.
    if (sender.kind != ControlSender::Kind::Number) return controls_.popup(popup).selectedTag;
    const auto tag = static_cast<int32_t>(sender.number);
    controls_.selectPopupTag(popup, tag);
    return tag;
  }

  // ----- black and white

  void bwEnabledChange(const ControlSender& sender) {
    const bool on = recordBoxClick(controller_, kBWEnabledBox, kDoBWEnabledChange,
                                   "Monochrome Enabled Change", sender);
    // Done before the settings check, so the controls follow the box even when there are no
    // settings to change.
    enableBlackAndWhite(on);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    if (!on) {
      // Turning off changes the type alone; the stored weights, hue and chroma are left as they
      // are.
      settings->setBWType(kBwColour);
    } else {
      // The type is set along with the values the controls show for it, so the settings match the
      // panel as soon as the box is on.
      const int32_t type = controls_.popup(kBWPopup).selectedTag.value_or(kBwChannelMixer);
      settings->setBWType(type);
      takeMethodValues(type, *settings);
    }
    controller_.tellProcessor(kBWGroup);
  }

  // Copies only what the type uses: four weights, the luminosity box and the preset for a mixer,
  // hue and chroma for the toned grey profile, and nothing for the rest.
  void takeMethodValues(int32_t type, QVSettings& settings) const {
    if (is_mixer(type)) {
      for (size_t i = 0; i < kMixerValues; ++i) (settings.*bwValues_[i].set)(slider(bwValues_[i]));
      settings.setBWPreserveLuminosity(controls_.boxState(kBWPreserveLuminosityBox));
      // With no item selected the weights count as Custom.
      settings.setBWPreset(controls_.popup(kBWPresetPopup).selectedTag.value_or(kBWCustomPreset));
    } else if (type == kBwTonedGreyProfile) {
      for (size_t i = kMixerValues; i < bwValues_.size(); ++i)
        (settings.*bwValues_[i].set)(slider(bwValues_[i]));
    }
  }

  void bwTypeChange(const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    // Called before the checks below because it may also move the pop-up, which should follow a
    // replayed tag even without settings.
    const std::optional<int32_t> type = chosenTag(kBWPopup, sender);
    if (!settings || !type) return;
    const int32_t old = settings->bwType();
    // Choosing the current type again leaves no undo step and does not switch to custom settings.
    if (*type == old) return;
    controller_.switchToCustom();
    settings->setBWType(*type);
    controls_.selectPopupTag(kBWTabView, bw_tab(*type));
    // The sliders of the newly shown tab supply the values, so numbers left there from earlier use
    // come back with the type.
    takeMethodValues(*type, *settings);
    // Undo sends the old type through this same action as a number, and chosenTag then puts the
    // pop-up back as well.
    controller_.recordUndo(UndoForm::AlwaysRegister, "Monochrome Change",
                           controller_.replayAction(kDoBWTypeChange, old));
    controller_.tellProcessor(kBWGroup);
  }

  void bwPresetChange() {
    const std::optional<int32_t> preset = controls_.popup(kBWPresetPopup).selectedTag;
    // Custom has no weights of its own to apply, and a preset already in force would change
    // nothing.
    if (!preset || *preset == kBWCustomPreset || *preset == currentBWPresetTag_) return;
    currentBWPresetTag_ = *preset;
    const Weights weights = mixer_preset(*preset);
    // The presets hold three weights; the constant, the fourth mixer row, is set to 0. Preset 6
    // therefore shows 60, 28, 12 and 0.
    const int32_t shown[] = {weights.red, weights.green, weights.blue, 0};
    for (size_t i = 0; i < kMixerValues; ++i)
      showInteger(controls_, bwValues_[i].field(), shown[i]);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    // Uses the setters directly and not store, which would turn the preset just chosen into Custom
    // at the first weight.
    for (size_t i = 0; i < kMixerValues; ++i) ((*settings).*bwValues_[i].set)(shown[i]);
    settings->setBWPreset(*preset);
    settings->setBWPreserveLuminosity(controls_.boxState(kBWPreserveLuminosityBox));
    controller_.tellProcessor(kBWGroup);
  }

  void preserveLuminosityChange(const ControlSender& sender) {
    bool on = controls_.boxState(kBWPreserveLuminosityBox);
    // A replayed number carries the wanted state, 0 for off, and the box has to be set to it; a
    // click has already changed the box.
    if (sender.kind == ControlSender::Kind::Number) {
      on = sender.number != 0;
      controls_.setBoxState(kBWPreserveLuminosityBox, on);
    }
    const auto settings = controller_.currentSettings();
    if (!settings || settings->bwPreserveLuminosity() == on) return;
    controller_.switchToCustom();
    settings->setBWPreserveLuminosity(on);
    // The replay value is the opposite of the new state: after turning the box on, undo sends 0.
    controller_.recordUndo(UndoForm::Pattern, "Channel Mixer",
                           controller_.replayAction(kDoBWPreserveLuminosityChange, on ? 0 : 1));
    controller_.tellProcessor(kBWGroup);
  }

  // The enabling box is left out on purpose of this list's use: it has to stay usable to turn
  // black and white on again.
  void enableBlackAndWhite(bool on) {
    controls_.setPopupEnabled(kBWPopup, on);
    controls_.setPopupEnabled(kBWPresetPopup, on);
    controls_.setBoxEnabled(kBWPreserveLuminosityBox, on);
    for (const Value& value : bwValues_) controls_.setPairEnabled(value.field(), on);
  }

  void refreshBlackAndWhite(const QVSettings& settings) {
    controls_.setBoxState(kBWPreserveLuminosityBox, settings.bwPreserveLuminosity());
    const int32_t type = settings.bwType();
    controls_.setBoxState(kBWEnabledBox, type != kBwColour);
    enableBlackAndWhite(type != kBwColour);
    // For a colour image the pop-up, tab and numbers are left alone, so they still hold the last
    // method when the box is turned on.
    if (type == kBwColour) return;
    controls_.selectPopupTag(kBWPopup, type);
    controls_.selectPopupTag(kBWTabView, bw_tab(type));
    if (is_mixer(type)) {
      for (size_t i = 0; i < kMixerValues; ++i)
        showInteger(controls_, bwValues_[i].field(), (settings.*bwValues_[i].get)());
      // Keeps the remembered tag in step with the settings, so bwPresetChange compares a new
      // choice with the preset really in use.
      currentBWPresetTag_ = settings.bwPreset();
      controls_.selectPopupTag(kBWPresetPopup, currentBWPresetTag_);
    } else if (type == kBwTonedGreyProfile) {
      for (size_t i = kMixerValues; i < bwValues_.size(); ++i)
        showInteger(controls_, bwValues_[i].field(), (settings.*bwValues_[i].get)());
    }
  }

  // ----- toning

  void toningEnabledChange(const ControlSender& sender) {
    // Follows the same course as bwEnabledChange: the box and its undo step first, then the
    // controls, then the settings if there are any.
    const bool on = recordBoxClick(controller_, kToningEnabledBox, kDoToningEnabledChange,
                                   "Toning Enabled Change", sender);
    enableToning(on);
    const auto settings = controller_.currentSettings();
    if (!settings) return;
    controller_.switchToCustom();
    if (!on) {
      settings->setToningType(kToningNone);
    } else {
      // Reads the type from the pop-up, which applyToningPreset leaves on a base type such as
      // Split Tone and not on the preset's item.
      const int32_t type = controls_.popup(kToningTypePopup).selectedTag.value_or(kToningMonotone);
      settings->setToningType(type);
      takeToningValues(type, *settings);
    }
    controller_.tellProcessor(kToningGroup);
  }

  // Rows of other toning types are skipped, so their stored values survive a change of type.
  void takeToningValues(int32_t type, QVSettings& settings) const {
    for (const Value& value : toningValues_) {
      if (value.toningType == type) (settings.*value.set)(slider(value));
    }
  }

  void toningTypeChange(const ControlSender& sender) {
    const auto settings = controller_.currentSettings();
    const std::optional<int32_t> type = chosenTag(kToningTypePopup, sender);
    if (!settings || !type) return;
    const int32_t old = settings->toningType();
    if (*type == old) return;
    controller_.switchToCustom();
    // A preset records its own undo steps and tells the processor itself, so nothing below may run
    // for it.
    if (*type >= kFirstToningPreset) {
      applyToningPreset(*type, old, *settings);
      return;
    }
    // A replayed old type can be kToningNone, which has no tab and no values; it skips this block
    // but is still stored below. The subtraction needs the three types to be numbered in the order
    // of the tabs, starting with monotone at 0.
    if (*type >= kToningMonotone && *type <= kToningWarmCool) {
      controls_.selectPopupTag(kToningTabView, *type - kToningMonotone);
      takeToningValues(*type, *settings);
    }
    settings->setToningType(*type);
    controller_.recordUndo(UndoForm::AlwaysRegister, "Toning Change",
                           controller_.replayAction(kDoToningTypeChange, old));
    controller_.tellProcessor(kToningGroup);
  }

  // A preset sets its type and sends its values through their own actions, all one undo step.
  void applyToningPreset(int32_t preset, int32_t oldType, QVSettings& settings) {
    // The caller passes tags from kFirstToningPreset upwards, so once the monotone preset is dealt
    // with the row number below cannot be negative.
    std::vector<int32_t> values;
    int32_t type = kToningSplitTone;
    if (preset == kMonotonePreset) {
      type = kToningMonotone;
      values.assign(kMonotonePresetValues.begin(), kMonotonePresetValues.end());
    } else {
      // The third split-tone tag, kMonotonePreset + 3, gives row 2 and thus {42, 16, 100, 100,
      // -15, 56, 2}. The table has 11 rows, so larger tags stop at row 10.
      const size_t row = std::min<size_t>(static_cast<size_t>(preset - kMonotonePreset - 1),
                                          std::size(kSplitTonePresets) - 1);
      values.assign(kSplitTonePresets[row].begin(), kSplitTonePresets[row].end());
    }
    // The pop-up ends on the base type, not the preset, which also lets the same preset be chosen
    // again after its numbers were edited.
    controls_.selectPopupTag(kToningTypePopup, type);
    settings.setToningType(type);
    controls_.selectPopupTag(kToningTabView, type - kToningMonotone);
    UndoManager& undo = controller_.undoManager();
    // The type change and the values sent below register their undo inside one group. The group
    // must be closed on every way out, so keep early returns out of this stretch.
    undo.beginUndoGrouping();
    controller_.recordUndo(UndoForm::AlwaysRegister, "Toning Change",
                           controller_.replayAction(kDoToningTypeChange, oldType));
    // `next` moves on only for rows of the chosen type, so their count must equal the number of
    // preset values: two for monotone, seven for split tone.
    size_t next = 0;
    for (const Value& value : toningValues_) {
      if (value.toningType != type) continue;
      // Going through the pair's own action updates the field, the setting and, for a hue, the
      // well by way of store.
      controller_.sendAction(panelControl(value.control).action,
                             ControlSender::value(values[next++]));
    }
    undo.endUndoGrouping();
    controller_.tellProcessor(kToningGroup);
  }

  void wellPicked(const ToningWell& well) {
    const WellColor picked = wells_->color(well.well);
    const float hue = hueFraction(picked);
    // The well shows the pure hue of the picked colour; if there is none for that hue, the picked
    // colour stays.
    wells_->setColor(well.well, pureHueColor(hue).value_or(picked));
    // By name: copies of one string literal need not share an address across files.
    const auto hueValue =
        std::find_if(toningValues_.begin(), toningValues_.end(), [&well](const Value& value) {
          return value.well != nullptr && std::string_view(value.well) == well.well;
        });
    // A well without a hue row keeps its new colour and changes no setting.
    if (hueValue == toningValues_.end()) return;
    // The hue's own action does the storing, so a picked colour and a typed number take the same
    // route.
    controller_.sendAction(panelControl(hueValue->control).action,
                           ControlSender::value(hueDegrees(hue)));
  }

  void enableToning(bool on) {
    controls_.setPopupEnabled(kToningTypePopup, on);
    // The wells have no pair or pop-up in the controls, so they are switched separately through
    // ToningWells.
    wells_->setEnabled(on);
    for (const Value& value : toningValues_) controls_.setPairEnabled(value.field(), on);
  }

  // Call only for a row whose well is not null. Dividing by 360.0 keeps the fraction: 90 degrees
  // gives 0.25, where integer division would give 0.
  void showWellHue(const Value& value, int32_t degrees) {
    const auto pure = pureHueColor(static_cast<float>(degrees / 360.0));
    if (pure) wells_->setColor(value.well, *pure);
  }

  void refreshToning(const QVSettings& settings) {
    const int32_t type = settings.toningType();
    controls_.setBoxState(kToningEnabledBox, type != kToningNone);
    enableToning(type != kToningNone);
    if (type == kToningNone) {
      // Puts the starting numbers into the sliders, from which toningEnabledChange later reads
      // them. The inner loop finds the row owning the control so that a hue also colours its well:
      // 34 degrees is shown as about 0.094 of the circle.
      for (const StartingValue& start : kToningStart) {
        showInteger(controls_, panelControl(start.control).name, start.value);
        for (const Value& value : toningValues_) {
          if (value.well && start.control == value.control) showWellHue(value, start.value);
        }
      }
      return;
    }
    // Another type has no tab or rows here; the controls are enabled but keep what they show.
    if (type < kToningMonotone || type > kToningWarmCool) return;
    controls_.selectPopupTag(kToningTypePopup, type);
    controls_.selectPopupTag(kToningTabView, type - kToningMonotone);
    for (const Value& value : toningValues_) {
      // Only the current type's fields are refreshed; the hidden tabs keep their numbers for a
      // later change of type.
      if (value.toningType != type) continue;
      const int32_t stored = (settings.*value.get)();
      showInteger(controls_, value.field(), stored);
      if (value.well) showWellHue(value, stored);
    }
  }

  QVSettingsController& controller_;
  PanelControls& controls_;
  const std::shared_ptr<ToningWells> wells_;
  // The registered actions refer to rows inside these two tables, so the tables must not be
  // rebuilt or resized; const guards that.
  const std::vector<Value> bwValues_;
  const std::vector<Value> toningValues_;
  // The preset last applied or refreshed, used to ignore a repeated choice. The initial 0 matches
  // no table preset, since those start at 1.
  int32_t currentBWPresetTag_ = 0;
};

}  // namespace

std::shared_ptr<ToningWells> ToningWells::of(const QVSettingsController& controller) {
  return PaneRegistry<ToningWells>::of(controller);
}

WellColor ToningWells::color(std::string_view well) const { return colors_.at(well_index(well)); }

void ToningWells::setColor(std::string_view well, WellColor color) {
  // Stored before the notification, so a listener that reads the colour in response gets the new
  // one.
  colors_.at(well_index(well)) = color;
  controller_.controls().notify(well);
}

// One flag serves all the wells, so each of them is notified, even when the flag keeps its value.
void ToningWells::setEnabled(bool enabled) {
  enabled_ = enabled;
  for (const ToningWell& well : kToningWells) controller_.controls().notify(well.well);
}

// Called to set up the pane: the wells are registered first, then the controls are defined and
// filled, and the actions come last. The local pointer ends here, but the copies held by the
// actions keep the object.
void addBlackAndWhiteControls(QVSettingsController& controller) {
  auto wells = std::make_shared<ToningWells>(controller);
  PaneRegistry<ToningWells>::add(controller, wells);
  auto controls = std::make_shared<BlackAndWhiteControls>(controller, std::move(wells));
  controls->define();
  controls->registerActions(controls);
}
