/*
 * Tells the window's screen watch which screen the window is on, by its index in the application's
 * screen list, from the first show onward.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "ui/imagewindow/image_window.h"

namespace {

int screenNumber(QScreen* screen) {
  return static_cast<int>(QGuiApplication::screens().indexOf(screen));
}

}  // namespace

void QVImageWindowController::screenProfileChanged(int screen) {
  if (screenWatch_) screenWatch_->screenProfileChanged(screen);
}

void QVImageWindowController::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The native window exists from the first show on.
  if (!screenWatch_ || screenFollowed_ || !windowHandle()) return;
  screenFollowed_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
    if (screen) screenWatch_->windowMovedToScreen(screenNumber(screen));
  });
  // A move made before the connection gave no notice here, so a differing screen is reported now.
  if (screenNumber(windowHandle()->screen()) != screenWatch_->windowScreen())
    screenWatch_->windowMovedToScreen(screenNumber(windowHandle()->screen()));
}
