#pragma once

#include <QWidget>

class QVSettingsController;

// The exposure and tone controls (their core: app/settingspanel/tone_controls).
class TonePane : public QWidget {
 public:
  TonePane(QVSettingsController& controller, QWidget* parent);
};
