#pragma once

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QStackedWidget;
class QVSettingsController;

// The Mono pane: black-and-white conversion with one page per kind of method, and toning with
// one page per type and its colour wells (their core: app/settingspanel/black_and_white_controls).
class BlackAndWhitePane : public QWidget {
 public:
  BlackAndWhitePane(QVSettingsController& controller, QWidget* parent);

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  QStackedWidget* methodPages_;
  QStackedWidget* toningPages_;
  ControlBinding binding_;
};
