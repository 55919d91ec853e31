/*
 * Remembers a window's frame in the preferences and puts it back at the next launch. An event
 * filter on the window writes its normal frame after a move or resize while it is visible;
 * restore() reads the kept text, fits the rectangle to the current screen and applies it.
 */
#include "ui/app/frame_autosave.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/foundation/user_defaults.h"

namespace layout = window_layout;

layout::Rect layoutRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect availableScreenArea(const QWidget& widget) {
  const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

FrameAutosave::FrameAutosave(foundation::UserDefaults& defaults, QWidget& window,
                             std::string_view name)
    : QObject(&window), defaults_(defaults), window_(window), key_(layout::frameKey(name)) {
  // As the window's child this object is deleted with it, so a caller may create it with new and
  // keep no pointer.
  window_.installEventFilter(this);
}

bool FrameAutosave::restore() {
  const std::optional<layout::Rect> kept =
      layout::frameFromText(defaults_.string_for_key(key_).value_or(""));
  if (!kept) return false;
  const layout::Rect fitted = layout::fitOnScreen(*kept, layoutRect(availableScreenArea(window_)));
  window_.setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
  return true;
}

bool FrameAutosave::eventFilter(QObject* watched, QEvent* event) {
  const bool changed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  // Moves of a hidden window are not saved, so the setGeometry() in restore() before the first
  // show writes nothing back.
  if (watched == &window_ && changed && window_.isVisible()) save();
  return QObject::eventFilter(watched, event);
}

void FrameAutosave::save() {
  // Full screen and maximised frames are not kept: the frame to come back to is the normal one.
  const QRect frame = window_.normalGeometry();
  if (frame.isEmpty()) return;
  defaults_.set(key_,
                layout::frameText(layoutRect(frame), layoutRect(availableScreenArea(window_))));
}
