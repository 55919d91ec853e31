#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class QWidget;
namespace foundation {
class UserDefaults;
}

// Places the image window and its floating panels: the window where the user left it, or at
// a first launch at a size that leaves room beside it; the settings and histogram panels
// beside the window when it first shows, not over it. Keeps the window's frame for the next
// launch.
class PanelPlacement : public QObject {
 public:
  PanelPlacement(foundation::UserDefaults& defaults, QWidget& window);
  // The panels to place when the window first shows: the settings panel, and the histogram
  // panel when it is to reopen (null when it stays closed).
  void placePanels(QWidget* settings, QWidget* histogram);
  // Keeps the window's frame under its autosave name, once the window has shown.
  void saveWindowFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window manager's decoration around a window: the image window's once it has one.
  QMargins frameMargins() const;
  void movePanels();

  foundation::UserDefaults& defaults_;
  QWidget& window_;
  QPointer<QWidget> settings_;
  QPointer<QWidget> histogram_;
  bool placed_ = false;  // the window has shown and the panels are placed
};
