#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/panel_controls.h"
#include "app/settingspanel/settings_controller.h"

class QVSettings;

// The shared way an action changes one setting: read the value from its sender, make slider and
// field (or popup) show it, and when it differs write it into the custom settings, record the
// undo step and tell the processor.

// An integer setting edited through a slider and its text field.
struct IntegerPairSetting {
  PanelControlId control;  // the pair; its action is also what undo replays
  std::string undoName;
  std::function<int32_t(const QVSettings&)> get;
  std::function<void(QVSettings&, int32_t)> set;
  SettingsGroup group;

  const char* field() const { return panelControl(control).name; }
  const char* action() const { return panelControl(control).action; }
};

// An integer setting chosen by the tag of a popup's item.
struct PopupSetting {
  std::string action;
  std::string popup;
  std::string undoName;
  std::function<int32_t(const QVSettings&)> get;
  std::function<void(QVSettings&, int32_t)> set;
  SettingsGroup group;
  UndoForm undoForm;
};

// The setting of one of the control table's popups.
PopupSetting tablePopupSetting(PanelControlId popup, std::string undoName,
                               std::function<int32_t(const QVSettings&)> get,
                               std::function<void(QVSettings&, int32_t)> set, SettingsGroup group,
                               UndoForm undoForm);

// Registers the pair's action (the pair itself must be defined).
void addIntegerPairAction(QVSettingsController& controller, IntegerPairSetting setting);
// The pair's action with the value it read from its sender: the field or slider shows it, and
// a change is stored with one undo step and sent to the processor.
void applyIntegerPairValue(QVSettingsController& controller, const IntegerPairSetting& setting,
                           const ControlSender& sender, int32_t value);
void addPopupAction(QVSettingsController& controller, PopupSetting setting);

// The value an action reads from a decimal pair's sender: a replayed number, else the field's
// text (typed decimal) or the slider's position.
double decimalSenderValue(const PanelControls& controls, const std::string& field,
                          const ControlSender& sender);

// Slider and field both show `value` (the refresh and replayed values).
void showInteger(PanelControls& controls, const std::string& field, int32_t value);
