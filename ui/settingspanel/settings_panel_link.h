#pragma once

#include <memory>

#include "app/imagewindow/cursor_tools.h"
#include "app/imagewindow/image_window_core.h"
#include "app/settingspanel/settings_controller.h"
#include "ui/settingspanel/image_window_cursor_tools.h"

class PanelProfiles;
class QAction;
class QMenu;
class QWidget;
class QVAppProcessorServices;
class QVSettingsWindow;

// The application's settings panel: the controller, which every interactive processor finds
// through the services, and its window, which floats beside the image window, opens with the
// first image and follows the current one. The Window menu's item shows and hides it.
class SettingsPanelLink {
 public:
  SettingsPanelLink(foundation::UserDefaults& defaults, PromptPort& prompt,
                    QVAppProcessorServices& services, std::shared_ptr<PanelProfiles> profiles,
                    QVSettingsController::HandOvers handOvers);
  ~SettingsPanelLink();
  SettingsPanelLink(const SettingsPanelLink&) = delete;
  SettingsPanelLink& operator=(const SettingsPanelLink&) = delete;

  QVSettingsController& controller() { return *controller_; }
  // For the image window's set-up, before the window exists.
  std::function<void(const ImageWindowCore::Document&)> imageLoadedHook();
  // For the image view's tool changes: the panel's tool buttons follow.
  std::function<void(ToolButtons)> toolButtonsHook();
  // Makes the panel's window beside `imageWindow` and its item in `windowMenu`.
  void attach(QWidget* imageWindow, QMenu* windowMenu);
  // The panel's window once attached, else null.
  QVSettingsWindow* window() const { return window_; }

 private:
  void imageLoaded(const ImageWindowCore::Document& document);
  void setVisible(bool visible);

  QVAppProcessorServices& services_;
  std::shared_ptr<QVSettingsController> controller_;
  ImageWindowCursorTools cursorTools_;
  QVSettingsWindow* window_ = nullptr;  // owned by the image window
  QAction* menuItem_ = nullptr;
  bool shownOnce_ = false;
};
