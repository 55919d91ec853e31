#pragma once

#include <QDialog>

#include "app/imagewindow/toolbar_customization.h"

class QComboBox;
class QListWidget;

// Our form of the platform's toolbar customisation sheet: the items the window offers, the
// toolbar's items in order, buttons to add, remove and move them or to restore the default set,
// and the display and size modes. Nothing changes in the window until it is confirmed.
class ToolbarCustomizeDialog : public QDialog {
 public:
  ToolbarCustomizeDialog(const image_window_toolbar::Configuration& current, QWidget* parent);

  const ToolbarCustomization& customization() const { return customization_; }

 private:
  void addChosenItem();
  void removeChosenItem();
  void moveChosenItem(int step);
  // Shows the toolbar's items and selects row `chosen` (clamped).
  void listItems(int chosen);

  ToolbarCustomization customization_;
  QListWidget* available_ = nullptr;
  QListWidget* items_ = nullptr;
};
