#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class FrameAutosave;
class QWidget;
namespace foundation {
class UserDefaults;
}

// Places the image window and its floating panels: each where the user left it, else at a
// first launch the window at a size that leaves room beside it and the settings and histogram
// panels beside the window when it first shows, not over it. A kept window frame gives up what
// a panel would cover. Their frames are kept for the next launch.
class PanelPlacement : public QObject {
 public:
  PanelPlacement(foundation::UserDefaults& defaults, QWidget& window);
  // The panels to place when the window first shows: the settings panel, and the histogram
  // panel when it is to reopen (null when it stays closed).
  void placePanels(QWidget* settings, QWidget* histogram);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window manager's decoration around a window: the image window's once it has one.
  QMargins frameMargins() const;
  void fitBesidePanels(QWidget* settings, QWidget* histogram);
  void movePanels();

  foundation::UserDefaults& defaults_;
  QWidget& window_;
  FrameAutosave* windowFrame_ = nullptr;  // the window's child
  // The panels still to place beside the window (those without a kept frame).
  QPointer<QWidget> settings_;
  QPointer<QWidget> histogram_;
  bool placed_ = false;  // the window has shown and the panels are placed
};
