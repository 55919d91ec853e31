#pragma once

#include <QWidget>

class QVSettingsController;

// The Lens pane's manual corrections: chromatic aberration, distortion and vignetting (their
// core: app/settingspanel/lens_correction_controls).
class LensCorrectionPane : public QWidget {
 public:
  LensCorrectionPane(QVSettingsController& controller, QWidget* parent);
};
