#include "app/settingspanel/panel_panes.h"

#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tone_controls.h"

void addPanelPanes(QVSettingsController& controller) {
  addExposureAndToneControls(controller);
  addCurveControls(controller);
  controller.updateSettingsWindow();
}
