#pragma once

#include <array>

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QLabel;
class QVSettingsController;

// The Detail pane's noise-reduction group and demosaic method (their core:
// app/settingspanel/noise_reduction_controls).
class NoiseReductionPane : public QWidget {
 public:
  NoiseReductionPane(QVSettingsController& controller, QWidget* parent);

 private:
  void showName(size_t index);

  QVSettingsController& controller_;
  std::array<QLabel*, 4> names_{};
  ControlBinding binding_;
};
