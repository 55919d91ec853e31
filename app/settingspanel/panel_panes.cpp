#include "app/settingspanel/panel_panes.h"

#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/presets_controls.h"
#include "app/settingspanel/profile_color_matrix.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tone_controls.h"
#include "app/settingspanel/white_balance_controls.h"

void addPanelPanes(QVSettingsController& controller) {
  addExposureAndToneControls(controller);
  addCurveControls(controller);
  addWhiteBalanceControls(controller);
  addColorMatrixControls(controller);
  addPresetsControls(controller);
  controller.updateSettingsWindow();
}
