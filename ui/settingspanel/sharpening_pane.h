#pragma once

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QStackedWidget;
class QVSettingsController;

// The Detail pane: sharpening with one page of parameters per method, the edge mask, clarity and
// the monochrome sharpening preview (their core: app/settingspanel/sharpening_controls).
class SharpeningPane : public QWidget {
 public:
  SharpeningPane(QVSettingsController& controller, QWidget* parent);

 private:
  // The method pages follow the method popup.
  void showMethodPage();

  QVSettingsController& controller_;
  QStackedWidget* methodPages_;
  ControlBinding binding_;
};
