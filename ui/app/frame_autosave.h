#pragma once

#include <string>
#include <string_view>

#include <QObject>
#include <QRect>

#include "app/launch/window_layout.h"

class QWidget;
namespace foundation {
class UserDefaults;
}

window_layout::Rect layoutRect(const QRect& rect);
// The part of the widget's screen that windows may take.
QRect availableScreenArea(const QWidget& widget);

// Keeps a window's frame in the preferences under its autosave name each time the user moves
// or resizes it, and gives it back at the next launch, whole on today's screen. Lives as long
// as the window (its child).
class FrameAutosave : public QObject {
 public:
  FrameAutosave(foundation::UserDefaults& defaults, QWidget& window, std::string_view name);
  // Puts the window where it was kept; false when no frame is kept.
  bool restore();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void save();

  foundation::UserDefaults& defaults_;
  QWidget& window_;
  const std::string key_;
};
