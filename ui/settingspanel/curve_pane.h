#pragma once

#include <memory>

#include <QWidget>

class CurveControls;
class QVSettingsController;

// The curves pane (RGB, Lab and chroma curves) or the tone-curve pane: channel popup, curve
// editor with its read-outs, gamma, draw-all box, droppers, reset, and curve files; the
// tone-curve pane also holds the embedded-curve box and the tints. Their core:
// app/settingspanel/curve_controls, which the controller must have been given.
class CurvePane : public QWidget {
 public:
  CurvePane(QVSettingsController& controller, bool tone, QWidget* parent);

 private:
  void openCurvesFile();
  void saveCurvesFile();

  std::shared_ptr<CurveControls> curves_;
  bool tone_;
};
