/*
 * Creates the settings controller, fills it with the panes' controls, lends it the cursor tools
 * and registers it with the services; the destructor takes the last two back.
 */
#include "ui/settingspanel/settings_panel_link.h"

#include "app/launch/app_services.h"
#include "app/settingspanel/panel_panes.h"
#include "app/settingspanel/tool_buttons.h"

SettingsPanelLink::SettingsPanelLink(foundation::UserDefaults& defaults, PromptPort& prompt,
                                     QVAppProcessorServices& services,
                                     std::shared_ptr<PanelProfiles> profiles,
                                     QVSettingsController::HandOvers handOvers)
    : services_(services),
      controller_(QVSettingsController::create(defaults, prompt, std::move(handOvers))) {
  addPanelPanes(*controller_, std::move(profiles));
  controller_->setCursorTools(&cursorTools_);
  services_.setSettingsController(controller_.get());
}

// Both pointers are cleared before the members go: cursorTools_ is destroyed before controller_,
// and another shared owner may keep the controller alive longer than the link.
SettingsPanelLink::~SettingsPanelLink() {
  controller_->setCursorTools(nullptr);
  services_.setSettingsController(nullptr);
}

// The hook captures this, so it must not be called once the link is gone.
std::function<void(ToolButtons)> SettingsPanelLink::toolButtonsHook() {
  return [this](ToolButtons buttons) { showToolButtons(controller_->controls(), buttons); };
}
