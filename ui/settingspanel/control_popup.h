#pragma once

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>

#include "app/settingspanel/panel_control_table.h"
#include "ui/settingspanel/control_binding.h"

class QVSettingsController;

// Appends one entry to `box`: a separator, or an item with `data` that may be disabled.
void addComboEntry(QComboBox* box, const QString& title, const QVariant& data, bool enabled,
                   bool separator);

// A popup bound to one of the panel's popups: its items are the popup's, a choice by the user
// selects the item's tag and sends `action`.
class ControlPopup : public QComboBox {
 public:
  ControlPopup(QVSettingsController& controller, std::string popup, std::string action,
               QWidget* parent);
  // One of the control table's popups, with its action.
  ControlPopup(QVSettingsController& controller, PanelControlId popup, QWidget* parent);

 private:
  void follow(const std::string& control);
  void rebuild(const std::vector<PopupItem>& items);

  QVSettingsController& controller_;
  std::vector<PopupItem> shown_;
  std::string popup_;
  std::string action_;
  ControlBinding binding_;
};

// A check box bound to one of the panel's boxes; a click by the user sends `action`.
class ControlCheckBox : public QCheckBox {
 public:
  ControlCheckBox(QVSettingsController& controller, std::string box, std::string action,
                  const QString& title, QWidget* parent);
  // One of the control table's boxes, with its action and title.
  ControlCheckBox(QVSettingsController& controller, PanelControlId box, QWidget* parent);

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  std::string box_;
  std::string action_;
  ControlBinding binding_;
};
