/*
 * Builds the tone controls as one column by walking kTonePaneRows and choosing a widget by the
 * kind the control table gives each id. The pane keeps no pointers or state: each widget gets the
 * controller and its id.
 */
#include "ui/settingspanel/tone_pane.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "app/settingspanel/panel_control_table.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/slider_field_row.h"

TonePane::TonePane(QVSettingsController& controller, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // The rows come from the table, so a new tone control is added there alone.
  for (PanelControlId id : kTonePaneRows) {
    // A kind without a case here would add no row.
    switch (panelControl(id).kind) {
      case PanelControlKind::SliderField:
        layout->addWidget(new SliderFieldRow(controller, id, this));
        break;
      case PanelControlKind::Popup: {
        auto* form = new QFormLayout;
        form->addRow(panelControl(id).title, new ControlPopup(controller, id, this));
        layout->addLayout(form);
        break;
      }
      case PanelControlKind::CheckBox:
        layout->addWidget(new ControlCheckBox(controller, id, this));
        break;
    }
  }
  layout->addStretch(1);
}
