/*
 * Assembles the settings panel by letting each pane's setup function register its parts with one
 * controller, then has the controller refresh the window once. The order matters at both ends:
 * profiles go in first and the refresh comes last.
 */
#include "app/settingspanel/panel_panes.h"

#include <utility>

#include "app/settingspanel/black_and_white_controls.h"
#include "app/settingspanel/bound_pairs.h"
#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/lens_correction_controls.h"
#include "app/settingspanel/lens_profile_controls.h"
#include "app/settingspanel/noise_reduction_controls.h"
#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/presets_controls.h"
#include "app/settingspanel/profile_color_matrix.h"
#include "app/settingspanel/profile_custom_primaries.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/sharpening_controls.h"
#include "app/settingspanel/sharpening_warning.h"
#include "app/settingspanel/tone_controls.h"
#include "app/settingspanel/white_balance_controls.h"

void addPanelPanes(QVSettingsController& controller, std::shared_ptr<PanelProfiles> profiles) {
  // Handed over before the panes, so that a pane's setup can already reach the profiles through
  // the controller. The local pointer is empty after the move.
  controller.setPanelProfiles(std::move(profiles));
  addExposureAndToneControls(controller);
  addBoundPairs(controller);
  addCurveControls(controller);
  addWhiteBalanceControls(controller);
  addColorMatrixControls(controller);
  addProfilePopups(controller);
  addCustomPrimariesControls(controller);
  addLensProfileControls(controller);
  addPresetsControls(controller);
  addSharpeningControls(controller);
  addSharpeningWarning(controller);
  addNoiseReductionControls(controller);
  addLensCorrectionControls(controller);
  addBlackAndWhiteControls(controller);
  addOrientationCropControls(controller);
  // Runs after the panes are added so that their refresh steps, such as the one that sets the
  // processing box, are already registered.
  controller.updateSettingsWindow();
}
