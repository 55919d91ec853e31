/*
 * Carries an edit made in a slider, text field or popup into the current settings. A registered
 * action reads an integer from its sender, brings the controls into line with it, and stops there
 * when the stored value is already equal. Otherwise it switches to the custom settings, writes the
 * value, records an undo step that replays the same action with the old number, and tells the
 * processor which group changed. Undo thus comes back through the same path, as a sender of kind
 * Number.
 */
#include "app/settingspanel/control_actions.h"

#include <cmath>

#include "app/settingspanel/control_text.h"
#include "settings/qv_settings.h"

namespace {

int32_t integer_sender_value(const PanelControls& controls, const std::string& field,
                             const ControlSender& sender) {
  switch (sender.kind) {
    case ControlSender::Kind::Field:
      return textIntValue(controls.pair(field).text);
    case ControlSender::Kind::Number:
      return static_cast<int32_t>(sender.number);
    case ControlSender::Kind::Control:
      break;
  }
  // Slider positions are cut toward zero, not rounded: 12.9 gives 12 and -12.9 gives -12.
  return static_cast<int32_t>(std::trunc(controls.pair(field).slider));
}

void popup_action(QVSettingsController& controller, const PopupSetting& setting,
                  const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  int32_t value;
  // A replayed number did not come from the popup, so its item is selected here; any other sender
  // is read from the popup's own selection, and without a selection nothing happens.
  if (sender.kind == ControlSender::Kind::Number) {
    value = static_cast<int32_t>(sender.number);
    controls.selectPopupTag(setting.popup, value);
  } else {
    const auto selected = controls.popup(setting.popup).selectedTag;
    if (!selected) return;
    value = *selected;
  }
  // Read before the write below, because undo replays this number.
  const int32_t old = setting.get(*settings);
  if (value == old) return;
  controller.switchToCustom();
  setting.set(*settings, value);
  // The refresh that switching to custom settings runs showed the popup's old value.
  controls.selectPopupTag(setting.popup, value);
  controller.recordUndo(setting.undoForm, setting.undoName,
                        controller.replayAction(setting.action, old));
  controller.tellProcessor(setting.group);
}

}  // namespace

PopupSetting tablePopupSetting(PanelControlId popup, std::string undoName,
                               std::function<int32_t(const QVSettings&)> get,
                               std::function<void(QVSettings&, int32_t)> set, SettingsGroup group,
                               UndoForm undoForm) {
  const PanelControl& row = panelControl(popup);
  // The initialisers follow the member order of PopupSetting, so the row's name lands in `popup`.
  return {row.action, row.name, std::move(undoName), std::move(get), std::move(set),
          group,      undoForm};
}

void addIntegerPairAction(QVSettingsController& controller, IntegerPairSetting setting) {
  const std::string action = setting.action();
  controller.setControlAction(
      action, [&controller, setting = std::move(setting)](const ControlSender& sender) {
        applyIntegerPairValue(controller, setting, sender,
                              integer_sender_value(controller.controls(), setting.field(), sender));
      });
}

void addPopupAction(QVSettingsController& controller, PopupSetting setting) {
  // Copied out first: the capture below moves `setting`, and its `action` string would go with it.
  const std::string action = setting.action;
  controller.setControlAction(
      action, [&controller, setting = std::move(setting)](const ControlSender& sender) {
        popup_action(controller, setting, sender);
      });
}

double decimalSenderValue(const PanelControls& controls, const std::string& field,
                          const ControlSender& sender) {
  switch (sender.kind) {
    case ControlSender::Kind::Number:
      return sender.number;
    case ControlSender::Kind::Field:
      return textDecimalValue(controls.pair(field).text);
    case ControlSender::Kind::Control:
      break;
  }
  return controls.pair(field).slider;
}

void applyIntegerPairValue(QVSettingsController& controller, const IntegerPairSetting& setting,
                           const ControlSender& sender, int32_t value) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  // A field keeps its own text here and only the slider follows, so typing "12.9" moves the slider
  // to 12 without rewriting the field under the user.
  if (sender.kind == ControlSender::Kind::Field) {
    controls.setSlider(setting.field(), value);
  } else {
    // The arrow keys then step this setting.
    controls.focusField(setting.field());
    showInteger(controls, setting.field(), value);
  }
  const int32_t old = setting.get(*settings);
  // An equal value ends here with the controls already updated, so it neither switches to custom
  // settings nor leaves an undo step.
  if (value == old) return;
  controller.switchToCustom();
  setting.set(*settings, value);
  controller.recordUndo(UndoForm::Pattern, setting.undoName,
                        controller.replayAction(setting.action(), old));
  controller.tellProcessor(setting.group);
}

void showInteger(PanelControls& controls, const std::string& field, int32_t value) {
  controls.setSlider(field, value);
  controls.setText(field, std::to_string(value));
}
