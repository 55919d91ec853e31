#pragma once

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QVSettingsController;

// The custom-primaries page: the chromaticities of red, green, blue and white and the gamma,
// and the chromaticity view that draws them.
class CustomPrimariesPage : public QWidget {
 public:
  CustomPrimariesPage(QVSettingsController& controller, QWidget* parent);

 private:
  QVSettingsController& controller_;
};

// The primaries' triangle and the white point on the xy plane, from the fields' values.
class ChromaticityView : public QWidget {
 public:
  ChromaticityView(QVSettingsController& controller, QWidget* parent);
  QSize sizeHint() const override { return {220, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVSettingsController& controller_;
  ControlBinding binding_;
};
