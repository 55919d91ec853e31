#pragma once

#include <string>

#include <QSlider>
#include <QWidget>

#include "app/settingspanel/panel_control_table.h"
#include "ui/settingspanel/control_binding.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QVSettingsController;

// A slider whose whole drag is one undo step: the panel hears the mouse going down and up.
class QVSettingsSlider : public QSlider {
 public:
  QVSettingsSlider(QVSettingsController& controller, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QVSettingsController& controller_;
};

// A labelled slider with its text field, bound to one pair of the panel's control table, whose
// row gives the label and how many slider ticks make one unit of the value.
class SliderFieldRow : public QWidget {
 public:
  SliderFieldRow(QVSettingsController& controller, PanelControlId pair, QWidget* parent);

  QVSettingsSlider* slider() const { return slider_; }
  QLineEdit* textField() const { return text_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  std::string field_;
  std::string action_;
  int ticksPerUnit_;
  QVSettingsSlider* slider_;
  QLineEdit* text_;
  ControlBinding binding_;
};

// An arrow key without Ctrl steps the field being edited (by Shift's step when held): true when
// it did, false for other keys or when no served field is being edited.
bool stepEditedField(QVSettingsController& controller, const QKeyEvent& key);
