/*
 * Wires the sharpening warning sheet to the settings controller: a pane step shows it when the
 * Detail pane is chosen, unless a stored default forbids that, and the dismiss action hides it
 * again.
 */
#include "app/settingspanel/sharpening_warning.h"

#include "app/settingspanel/settings_controller.h"
#include "platform/foundation/user_defaults.h"

void addSharpeningWarning(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  controls.defineBox(kSharpeningWarningDontShowAgainBox);
  controls.setVisible(kSharpeningWarningPanel, false);
  controller.addPaneStep([&controller](std::string_view identifier) {
    if (identifier == QVSettingsController::kDetailPane &&
        !controller.userDefaults().bool_for_key(kDontShowSharpenWarningKey))
      controller.controls().setVisible(kSharpeningWarningPanel, true);
  });
  controller.setControlAction(kDismissSharpeningWarningSheet, [&controller](const ControlSender&) {
    PanelControls& panelControls = controller.controls();
    // The default is only switched on here; dismissing with the box off leaves it as it was.
    if (panelControls.boxState(kSharpeningWarningDontShowAgainBox))
      controller.userDefaults().set(kDontShowSharpenWarningKey, true);
    panelControls.setVisible(kSharpeningWarningPanel, false);
  });
}
