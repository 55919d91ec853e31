#pragma once

#include <functional>
#include <memory>

#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/image_window_cursor_tools.h"

class PanelProfiles;
class QVAppProcessorServices;

// The application's settings panel without its window: the controller, which every interactive
// processor finds through the services while the link lives, with every pane's controls, and
// the panel's tool buttons, which switch the image windows' cursor tools.
class SettingsPanelLink {
 public:
  SettingsPanelLink(foundation::UserDefaults& defaults, PromptPort& prompt,
                    QVAppProcessorServices& services, std::shared_ptr<PanelProfiles> profiles,
                    QVSettingsController::HandOvers handOvers);
  ~SettingsPanelLink();
  SettingsPanelLink(const SettingsPanelLink&) = delete;
  SettingsPanelLink& operator=(const SettingsPanelLink&) = delete;

  QVSettingsController& controller() { return *controller_; }
  // For the image view's tool changes: the panel's tool buttons follow.
  std::function<void(ToolButtons)> toolButtonsHook();

 private:
  QVAppProcessorServices& services_;
  std::shared_ptr<QVSettingsController> controller_;
  ImageWindowCursorTools cursorTools_;
};
