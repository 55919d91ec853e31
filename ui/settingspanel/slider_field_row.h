#pragma once

#include <string>

#include <QSlider>
#include <QWidget>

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

// The ticks per unit of a slider whose values move in whole steps.
inline constexpr int kWholeSteps = 1;

// A slider row as a pane lists it: the pair's field, its label and its slider's ticks per unit.
struct SliderRowSpec {
  const char* field;
  const char* title;
  int ticks = kWholeSteps;
};

// A labelled slider with its text field, bound to one pair of the panel (by the field's name,
// one of the served fields). `ticksPerUnit` maps the pair's values onto the integer slider.
class SliderFieldRow : public QWidget {
 public:
  SliderFieldRow(QVSettingsController& controller, std::string field, const QString& label,
                 int ticksPerUnit, QWidget* parent);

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
