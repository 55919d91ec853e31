#include "ui/settingspanel/lens_correction_pane.h"

#include <QVBoxLayout>

#include "app/settingspanel/lens_correction_controls.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

LensCorrectionPane::LensCorrectionPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto rows = [&](std::initializer_list<SliderRowSpec> list) {
    for (const SliderRowSpec& row : list)
      layout->addWidget(new SliderFieldRow(controller, row.field, row.title, row.ticks, this));
  };
  layout->addWidget(new ControlCheckBox(controller, kTCAEnabledBox, kDoTCAEnabledChange,
                                        "Chromatic Aberration", this));
  layout->addWidget(
      new ControlCheckBox(controller, kTCAAutoBox, kDoTCAAutoChange, "Automatic", this));
  rows({{"tcaRedText", "Red/Cyan"}, {"tcaBlueText", "Blue/Yellow"}});
  layout->addWidget(new ControlCheckBox(controller, kDistortionEnabledBox,
                                        kDoDistortionEnabledChange, "Distortion", this));
  rows({{"distortionText", "Amount"}});
  layout->addWidget(new ControlCheckBox(controller, kVignettingEnabledBox,
                                        kDoVignettingEnabledChange, "Vignetting", this));
  rows({{"vignettingAmountText", "Amount"},
        {"vignettingMidpointText", "Midpoint"},
        {"vignettingRadiusText", "Radius"},
        {"vignettingXOffsetText", "Center X"},
        {"vignettingYOffsetText", "Center Y"}});
}
