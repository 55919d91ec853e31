#pragma once

#include <string>

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QLineEdit;
class QVSettingsController;

// The colour-matrix page: the nine matrix fields with their steppers, the matrix's saturation
// and hue and its five levels, each a Default popup (its first item titled with the image's
// own level) above a slider and field.
class ColorMatrixPane : public QWidget {
 public:
  ColorMatrixPane(QVSettingsController& controller, QWidget* parent);

 private:
  QVSettingsController& controller_;
};

// One matrix element: its field and the stepper's arrows.
class MatrixCell : public QWidget {
 public:
  MatrixCell(QVSettingsController& controller, int row, int column, QWidget* parent);

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  std::string field_;
  std::string action_;
  QLineEdit* text_;
  ControlBinding binding_;
};
