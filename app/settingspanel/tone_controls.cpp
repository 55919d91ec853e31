/*
 * Binds exposure, negative inversion and a set of popups to the edited settings. The popups are
 * rows of data handed to a shared action helper, while exposure and inversion have handlers that
 * follow one order: read the control, leave if the setting already has that value, switch to
 * custom, store, tell the processor. The refresh runs the other way, from settings to controls,
 * and owns the popup rows it reads.
 */
#include "app/settingspanel/tone_controls.h"

#include <algorithm>

#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/control_text.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"

namespace {

constexpr const char* kExposureField = panelControl(PanelControlId::ExposureText).name;
constexpr const char* kInvertNegativeBox =
    panelControl(PanelControlId::InvertNegativeCheckbox).name;
constexpr double kExposureLimit = 5.0;

// Wraps a member getter as a free function taking the settings, the form in which the refresh
// calls a row's `get`.
template <int32_t (QVSettings::*Get)() const>
int32_t get(const QVSettings& settings) {
  return (settings.*Get)();
}
template <void (QVSettings::*Set)(int32_t)>
void set(QVSettings& settings, int32_t value) {
  (settings.*Set)(value);
}

// A popup's binding together with its items; the items are moved into the controls at setup, while
// the binding is used again at each refresh.
struct PopupRow {
  PopupSetting setting;
  std::vector<PopupItem> items;
};

// The tone methods the engine knows: up to 2 through the Lab adjustment profile, from 3 in
// its core kernel (contrast also on luminance at 4).
std::vector<PopupItem> tone_method_items(bool withLuminance) {
  std::vector<PopupItem> items = {
      {0, "Perceptual"}, {1, "Perceptual (Lab)"}, {2, "Perceptual (Lab, fast)"}, {3, "Standard"}};
  if (withLuminance) items.push_back({4, "Luminance"});
  return items;
}

std::vector<PopupRow> popup_rows() {
  using S = QVSettings;
  constexpr auto kExposure = SettingsGroup::Exposure;
  constexpr auto kAdjust = SettingsGroup::Adjustments;
  // Shared by the highlight and shadow popups. The tags are the stored values themselves, so a
  // stored 25 selects the item "25".
  const std::vector<PopupItem> corrections = {{0, "Off"}, {1, "Clip"}, {10, "10"},  {25, "25"},
                                              {50, "50"}, {75, "75"},  {100, "100"}};
  return {
      {tablePopupSetting(PanelControlId::ExposureTypePopup, "Exposure Type", get<&S::exposureType>,
                         set<&S::setExposureType>, kExposure, UndoForm::AlwaysRegister),
       {{1, "RGB Channels"}, {2, "Luminance"}}},
      {tablePopupSetting(PanelControlId::HighlightCorrectionPopup, "Highlight Correction",
                         get<&S::highlightCorrection>, set<&S::setHighlightCorrection>, kExposure,
                         UndoForm::AlwaysRegister),
       corrections},
      {tablePopupSetting(PanelControlId::ShadowCorrectionPopup, "Shadow Correction",
                         get<&S::shadowCorrection>, set<&S::setShadowCorrection>, kExposure,
                         UndoForm::AlwaysRegister),
       corrections},
      {tablePopupSetting(PanelControlId::BrightnessTypePopup, "Brightness Type Change",
                         get<&S::brightnessType>, set<&S::setBrightnessType>, kAdjust,
                         UndoForm::FillWithoutRegistering),
       tone_method_items(false)},
      {tablePopupSetting(PanelControlId::ContrastTypePopup, "Contrast Type Change",
                         get<&S::contrastType>, set<&S::setContrastType>, kAdjust,
                         UndoForm::FillWithoutRegistering),
       tone_method_items(true)},
      {tablePopupSetting(PanelControlId::SaturationTypePopup, "Saturation Type Change",
                         get<&S::saturationType>, set<&S::setSaturationType>, kAdjust,
                         UndoForm::FillWithoutRegistering),
       tone_method_items(false)},
  };
}

void exposure_action(QVSettingsController& controller, const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  const double read = decimalSenderValue(controls, kExposureField, sender);
  // A typed 7 becomes 5 and a typed -7 becomes -5; the slider and the setting get the limited
  // value.
  const double value = std::clamp(read, -kExposureLimit, kExposureLimit);
  // While the user types, the text is left alone unless the limit changed the number: rewriting
  // "1.5" as two decimals would disturb the entry.
  if (sender.kind == ControlSender::Kind::Field) {
    if (value != read) controls.setText(kExposureField, formatSignedTwoDecimals(value, false));
  } else {
    // With any other sender the field did not supply the value, so it takes the focus and is
    // rewritten to match.
    controls.focusField(kExposureField);
    controls.setText(kExposureField, formatSignedTwoDecimals(value, false));
  }
  controls.setSlider(kExposureField, value);
  const float old = settings->exposureCompensation();
  // Compared in single precision, the form the setting is stored in; 0.1 as a double would not
  // equal the stored 0.1.
  if (static_cast<float>(value) == old) return;
  controller.switchToCustom();
  settings->setExposureCompensation(static_cast<float>(value));
  // Undo replays this same action with the exposure read before the change, so the field and
  // slider follow the setting back.
  controller.recordUndo(
      UndoForm::Pattern, "Exposure",
      controller.replayAction(panelControl(PanelControlId::ExposureText).action, old));
  controller.tellProcessor(SettingsGroup::Exposure);
}

void invert_negative_action(QVSettingsController& controller) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  const bool on = controller.controls().boxState(kInvertNegativeBox);
  // Leaving here keeps an unchanged box from turning the settings custom or causing a new render.
  if (on == settings->invertNegative()) return;
  controller.switchToCustom();
  settings->setInvertNegative(on);
  controller.tellProcessor(SettingsGroup::Exposure);
}

}  // namespace

void addExposureAndToneControls(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  controls.definePair(kExposureField, -kExposureLimit, kExposureLimit);
  controller.setControlAction(
      panelControl(PanelControlId::ExposureText).action,
      [&controller](const ControlSender& sender) { exposure_action(controller, sender); });
  controls.defineBox(kInvertNegativeBox);
  controller.setControlAction(
      panelControl(PanelControlId::InvertNegativeCheckbox).action,
      [&controller](const ControlSender&) { invert_negative_action(controller); });
  std::vector<PopupRow> popups = popup_rows();
  // Only the items are moved out of each row; its setting must stay intact for the refresh below.
  for (PopupRow& row : popups) {
    controls.definePopup(row.setting.popup, std::move(row.items));
    addPopupAction(controller, row.setting);
  }
  // The rows move into the lambda because the local vector ends with this function. `controls` is
  // held by reference and must outlive the refresh.
  controller.addSettingsRefresh(
      [&controls, popups = std::move(popups)](const QVSettings& settings) {
        controls.setBoxState(kInvertNegativeBox, settings.invertNegative());
        const float exposure = settings.exposureCompensation();
        controls.setText(kExposureField, formatSignedTwoDecimals(exposure, true));
        controls.setSlider(kExposureField, exposure);
        for (const PopupRow& row : popups)
          controls.selectPopupTag(row.setting.popup, row.setting.get(settings));
      });
}
