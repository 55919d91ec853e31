#include "ui/settingspanel/tone_pane.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "app/settingspanel/panel_control_table.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

TonePane::TonePane(QVSettingsController& controller, QWidget* parent) : QWidget(parent) {
  using Id = PanelControlId;
  auto* layout = new QVBoxLayout(this);
  const auto row = [&](Id field) {
    layout->addWidget(new SliderFieldRow(controller, field, this));
  };
  const auto popup = [&](Id popupId) {
    auto* form = new QFormLayout;
    form->addRow(panelControl(popupId).title, new ControlPopup(controller, popupId, this));
    layout->addLayout(form);
  };
  popup(Id::ExposureTypePopup);
  row(Id::ExposureText);
  layout->addWidget(new ControlCheckBox(controller, Id::InvertNegativeCheckbox, this));
  row(Id::HighlightRecoveryText);
  popup(Id::HighlightCorrectionPopup);
  row(Id::ShadowFineTuneText);
  popup(Id::ShadowCorrectionPopup);
  popup(Id::BrightnessTypePopup);
  row(Id::BrightnessHighlightsText);
  row(Id::BrightnessMidtonesText);
  row(Id::BrightnessShadowsText);
  row(Id::ShadowsText);
  row(Id::HighlightsText);
  popup(Id::ContrastTypePopup);
  row(Id::ContrastText);
  row(Id::FillLightText);
  row(Id::HueText);
  popup(Id::SaturationTypePopup);
  row(Id::SaturationText);
  row(Id::VibranceText);
  layout->addStretch(1);
}
