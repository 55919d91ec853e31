/*
 * Works in client-area coordinates: the frame's margins come off the screen's free area first, so
 * a window fitted into the rest leaves room for its frame.
 */
#include "ui/batch/first_placement.h"

#include <algorithm>

#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// A title bar and thin borders, until the window manager frames a window of the application.
constexpr QMargins kAssumedFrameMargins(1, 24, 1, 1);

QMargins frameMargins(const QWidget& window, const QWidget* owner) {
  // A window not yet shown usually has no frame margins to report, so its owner's stand in.
  for (const QWidget* framed : {&window, owner}) {
    const QWindow* handle = framed ? framed->windowHandle() : nullptr;
    if (handle && !handle->frameMargins().isNull()) return handle->frameMargins();
  }
  return kAssumedFrameMargins;
}

}  // namespace

void placeWholeOnScreen(QWidget& window) {
  const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : window.screen();
  if (!screen) return;
  window.adjustSize();
  const QRect room = screen->availableGeometry().marginsRemoved(frameMargins(window, owner));
  // The minimum size is applied last and wins over the room.
  QRect placed(QPoint(), window.size().boundedTo(room.size()).expandedTo(window.minimumSize()));
  placed.moveCenter(owner ? owner->geometry().center() : room.center());
  // QRect's right() is left + width - 1, hence the + 1: in a room spanning 0 to 999, a 400-wide
  // window starts at 600 at most. If it is wider than the room, the outer max keeps its left edge
  // visible.
  placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
  placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
  window.setGeometry(placed);
}
