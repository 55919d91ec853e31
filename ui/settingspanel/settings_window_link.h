#pragma once

#include <memory>

#include "app/imagewindow/image_window_core.h"

class QAction;
class QMenu;
class QWidget;
class QVSettingsController;
class QVSettingsWindow;

// The settings panel's window in the application: it floats beside the image window, opens with
// the first image and follows the current one. The Window menu's item shows and hides it.
class SettingsWindowLink {
 public:
  // Makes the window, owned by `imageWindow`, and its item at the end of `windowMenu`.
  SettingsWindowLink(std::shared_ptr<QVSettingsController> controller, QWidget* imageWindow,
                     QMenu* windowMenu);
  SettingsWindowLink(const SettingsWindowLink&) = delete;
  SettingsWindowLink& operator=(const SettingsWindowLink&) = delete;

  QVSettingsWindow& window() const { return window_; }
  // Shows the window when the first image is loaded.
  void imageLoaded(const ImageWindowCore::Document& document);

 private:
  void setVisible(bool visible);

  QAction& menuItem_;         // owned by the Window menu
  QVSettingsWindow& window_;  // owned by the image window
  bool shownOnce_ = false;
};
