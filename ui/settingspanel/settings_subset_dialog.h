#pragma once

#include <QDialog>
#include <QWidget>
#include <array>

#include "app/settingspanel/settings_subset.h"

class QCheckBox;

// The pane and item boxes of a settings subset, shown from and written into the boxes' model:
// a pane box has three states, a click on it sets its items, a click on an item sets its pane.
class SettingsSubsetBoxesWidget : public QWidget {
 public:
  explicit SettingsSubsetBoxesWidget(SettingsSubsetBoxes& boxes, QWidget* parent = nullptr);

  QCheckBox* paneBox(SubsetPane pane) const { return panes_[static_cast<size_t>(pane)]; }
  QCheckBox* itemBox(size_t item) const { return items_.at(item); }
  // Every box shows the model again.
  void showBoxes();

 private:
  SettingsSubsetBoxes& boxes_;
  std::array<QCheckBox*, kSubsetPaneCount> panes_{};
  std::array<QCheckBox*, 31> items_{};
};

// The copy-subset dialog: the boxes, "Check All", "Check None", and the buttons that end it.
class SettingsSubsetDialog : public QDialog {
 public:
  explicit SettingsSubsetDialog(SettingsSubsetBoxes& boxes, QWidget* parent = nullptr);
  SettingsSubsetBoxesWidget* boxesWidget() const { return widget_; }

 private:
  SettingsSubsetBoxesWidget* widget_;
};
