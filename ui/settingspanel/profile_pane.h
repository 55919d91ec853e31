#pragma once

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QStackedWidget;
class QVSettingsController;

// The profile group: the input and working profile popups (the input one also loads DNG camera
// profiles), with buttons that turn to the colour-matrix page and to the custom-primaries page.
// The page shown follows the panel's `inputTabView`.
class ProfilePane : public QWidget {
 public:
  ProfilePane(QVSettingsController& controller, QWidget* parent);

 private:
  QWidget* makeProfilesPage();
  void chooseDNGCameraProfileFile();
  void follow(const std::string& control);

  QVSettingsController& controller_;
  QStackedWidget* pages_;
  ControlBinding binding_;
};
