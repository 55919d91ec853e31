#pragma once

#include <QDialog>

#include "ui/settingspanel/control_binding.h"

class QCheckBox;
class QVSettingsController;

// The sharpening warning as a sheet on the settings window: it opens and closes with the panel's
// `sharpeningWarningPanel`; its button (or closing it) dismisses it with the box's state.
class SharpeningWarningSheet : public QDialog {
 public:
  SharpeningWarningSheet(QVSettingsController& controller, QWidget* parent);

 private:
  void follow(const std::string& control);
  void dismiss();

  QVSettingsController& controller_;
  QCheckBox* dontShowAgain_;
  ControlBinding binding_;
};
