/*
 * Holds the pane's own size, ratio and clear widgets, which follow() updates by control name.
 */
#pragma once

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVSettingsController;

// The Out pane: orientation, straighten and crop (their core:
// app/settingspanel/orientation_crop_controls).
class OrientationCropPane : public QWidget {
 public:
  OrientationCropPane(QVSettingsController& controller, QWidget* parent);

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  QLabel* sizeText_;
  QLineEdit* side1_;
  QLabel* sideSeparator_;
  QLineEdit* side2_;
  QPushButton* clear_;
  // Stays last, so the members above are set before the binding is built.
  ControlBinding binding_;
};
