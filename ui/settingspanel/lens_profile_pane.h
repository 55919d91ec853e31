#pragma once

#include <QWidget>

class QVSettingsController;

// The lens pane's profile controls: on/off, the profile popup (whose load entry opens the
// lens-profile open panel), the profile's names, and the use-camera-settings and apply boxes.
class LensProfilePane : public QWidget {
 public:
  LensProfilePane(QVSettingsController& controller, QWidget* parent);

 private:
  void chooseLensProfileFile();

  QVSettingsController& controller_;
};
