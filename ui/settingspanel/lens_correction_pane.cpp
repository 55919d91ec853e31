/*
 * Stacks the manual lens corrections in one column, each check box above the sliders it belongs
 * to. The children are handed the controller and the name of their control, so the pane keeps no
 * state of its own and has nothing to do after construction.
 */
#include "ui/settingspanel/lens_correction_pane.h"

#include <QVBoxLayout>

#include "app/settingspanel/lens_correction_controls.h"
#include "app/settingspanel/panel_control_table.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

LensCorrectionPane::LensCorrectionPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // LensProfilePane nests this widget in its own layout, which already brings margins.
  layout->setContentsMargins(0, 0, 0, 0);
  // Adds rows at the layout's current end, so the calls must stay between the right check boxes.
  const auto rows = [&](std::initializer_list<PanelControlId> list) {
    for (PanelControlId row : list) layout->addWidget(new SliderFieldRow(controller, row, this));
  };
  layout->addWidget(new ControlCheckBox(controller, kTCAEnabledBox, kDoTCAEnabledChange,
                                        "Chromatic Aberration", this));
  layout->addWidget(
      new ControlCheckBox(controller, kTCAAutoBox, kDoTCAAutoChange, "Automatic", this));
  rows({PanelControlId::TcaRedText, PanelControlId::TcaBlueText});
  layout->addWidget(new ControlCheckBox(controller, kDistortionEnabledBox,
                                        kDoDistortionEnabledChange, "Distortion", this));
  rows({PanelControlId::DistortionText});
  layout->addWidget(new ControlCheckBox(controller, kVignettingEnabledBox,
                                        kDoVignettingEnabledChange, "Vignetting", this));
  rows({PanelControlId::VignettingAmountText, PanelControlId::VignettingMidpointText,
        PanelControlId::VignettingRadiusText, PanelControlId::VignettingXOffsetText,
        PanelControlId::VignettingYOffsetText});
}
