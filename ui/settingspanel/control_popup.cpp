/*
 * Ties combo boxes and check boxes to controls that the settings controller knows by name. A
 * user's choice is written to the controller's control state first and then announced with an
 * action, so the action finds the new value. In the other direction a ControlBinding passes on the
 * names of changed controls, and follow() copies the state of its own control into the widget.
 */
#include "ui/settingspanel/control_popup.h"

#include <algorithm>

#include <QSignalBlocker>
#include <QStandardItemModel>

#include "app/settingspanel/settings_controller.h"

ControlPopup::ControlPopup(QVSettingsController& controller, std::string popup, std::string action,
                           QWidget* parent)
    : QComboBox(parent),
      controller_(controller),
      popup_(std::move(popup)),
      action_(std::move(action)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  // The parameters have been moved from by now, so the body has to use the members.
  setObjectName(QString::fromStdString(popup_));
  follow(popup_);
  // Qt emits `activated` for a choice by the user, not for setCurrentIndex, and also when the
  // current item is chosen again.
  connect(this, &QComboBox::activated, this, [this](int index) {
    controller_.controls().selectPopupIndex(popup_, static_cast<size_t>(index));
    controller_.sendAction(action_, ControlSender::control());
  });
}

ControlPopup::ControlPopup(QVSettingsController& controller, PanelControlId popup, QWidget* parent)
    : ControlPopup(controller, panelControl(popup).name, panelControl(popup).action, parent) {}

void addComboEntry(QComboBox* box, const QString& title, const QVariant& data, bool enabled,
                   bool separator) {
  // A separator takes up an index of its own, so combo index n stays item n of the popup, which
  // selectPopupIndex relies on.
  if (separator) {
    box->insertSeparator(box->count());
    return;
  }
  box->addItem(title, data);
  if (!enabled) {
    // The cast relies on the box still having the QStandardItemModel that QComboBox creates by
    // default.
    auto* model = static_cast<QStandardItemModel*>(box->model());
    model->item(box->count() - 1)->setEnabled(false);
  }
}

void ControlPopup::rebuild(const std::vector<PopupItem>& items) {
  clear();
  for (const PopupItem& item : items)
    addComboEntry(this, QString::fromStdString(item.title), QVariant(item.tag), item.enabled,
                  item.separator);
  shown_ = items;
}

void ControlPopup::follow(const std::string& control) {
  if (control != popup_) return;
  const PopupState& state = controller_.controls().popup(popup_);
  // clear(), addItem and setCurrentIndex would otherwise emit index changes to listeners.
  const QSignalBlocker block(this);
  const auto same = [](const PopupItem& a, const PopupItem& b) {
    return a.tag == b.tag && a.title == b.title && a.enabled == b.enabled &&
           a.separator == b.separator;
  };
  // The list is rebuilt only if an item differs or the lengths do; a mere change of selection
  // leaves the entries in place.
  if (!std::equal(state.items.begin(), state.items.end(), shown_.begin(), shown_.end(), same))
    rebuild(state.items);
  // Index -1 leaves the combo box with nothing selected.
  setCurrentIndex(state.selectedIndex ? static_cast<int>(*state.selectedIndex) : -1);
  setEnabled(state.enabled);
}

ControlCheckBox::ControlCheckBox(QVSettingsController& controller, std::string box,
                                 std::string action, const QString& title, QWidget* parent)
    : QCheckBox(title, parent),
      controller_(controller),
      box_(std::move(box)),
      action_(std::move(action)),
      binding_(controller.controls(), [this](const std::string& control) { follow(control); }) {
  setObjectName(QString::fromStdString(box_));
  follow(box_);
  // `clicked` comes from the user's click and not from the setChecked in follow().
  connect(this, &QCheckBox::clicked, this, [this](bool on) {
    controller_.controls().setBoxState(box_, on);
    controller_.sendAction(action_, ControlSender::control());
  });
}

ControlCheckBox::ControlCheckBox(QVSettingsController& controller, PanelControlId box,
                                 QWidget* parent)
    : ControlCheckBox(controller, panelControl(box).name, panelControl(box).action,
                      panelControl(box).title, parent) {}

void ControlCheckBox::follow(const std::string& control) {
  if (control != box_) return;
  const QSignalBlocker block(this);
  setChecked(controller_.controls().boxState(box_));
  setEnabled(controller_.controls().boxEnabled(box_));
  setHidden(!controller_.controls().visible(box_));
}
