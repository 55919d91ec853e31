#pragma once

#include <QWidget>

class QVSettingsController;

// The profiles page: loading a DNG camera profile as the input profile, and the colour matrix's
// saturation and hue and its five levels, each a Default popup (its
// first item titled with the image's own level) above a slider and field.
class ColorMatrixPane : public QWidget {
 public:
  ColorMatrixPane(QVSettingsController& controller, QWidget* parent);

 private:
  QVSettingsController& controller_;
};
