#pragma once

#include <string>

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QPushButton;
class QTabWidget;
class QVSettingsController;
class ControlPopup;

// The white-balance group's widgets: the mode popup, the
// three pages of custom controls, the dropper size, the user preset buttons and the store sheet.
class WhiteBalancePane : public QWidget {
 public:
  WhiteBalancePane(QVSettingsController& controller, QWidget* parent);

  ControlPopup* modePopup() const { return modePopup_; }
  QTabWidget* pages() const { return pages_; }
  QPushButton* userPresetButton(int which) const { return which == 1 ? preset1_ : preset2_; }
  // The store sheet: true when it was confirmed and the preset stored or removed.
  bool runStoreSheet();

 private:
  void follow(const std::string& control);

  QVSettingsController& controller_;
  ControlPopup* modePopup_;
  QTabWidget* pages_;
  QPushButton* preset1_;
  QPushButton* preset2_;
  ControlBinding binding_;
};
