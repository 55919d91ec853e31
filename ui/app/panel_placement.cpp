#include "ui/app/panel_placement.h"

#include <optional>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/histogram_panel.h"
#include "app/window_layout.h"
#include "platform/foundation/user_defaults.h"

namespace {

namespace layout = window_layout;

constexpr layout::Size kPreferredWindowSize{1200, 860};
// A title bar and thin borders, until the window manager tells the image window's own.
constexpr QMargins kAssumedFrameMargins(1, 24, 1, 1);

layout::Rect toLayout(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

layout::Size outerSize(const QWidget& widget, const QMargins& margins) {
  return {widget.width() + margins.left() + margins.right(),
          widget.height() + margins.top() + margins.bottom()};
}

QRect screenArea(const QWidget& widget) {
  const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

PanelPlacement::PanelPlacement(foundation::UserDefaults& defaults, QWidget& window)
    : defaults_(defaults), window_(window) {
  window_.installEventFilter(this);
}

QMargins PanelPlacement::frameMargins() const {
  const QWindow* handle = window_.windowHandle();
  const QMargins margins = handle ? handle->frameMargins() : QMargins();
  return margins.isNull() ? kAssumedFrameMargins : margins;
}

void PanelPlacement::placePanels(QWidget* settings, QWidget* histogram) {
  settings_ = settings;
  histogram_ = defaults_.bool_for_key(histogram_panel::kIsOpen) ? histogram : nullptr;
  for (QWidget* panel : {settings_.data(), histogram_.data()})
    if (panel) panel->adjustSize();
  const QRect screen = screenArea(window_);
  const QMargins margins = frameMargins();
  const std::optional<layout::Rect> kept =
      layout::frameFromText(defaults_.string_for_key(layout::kImageWindowFrameKey).value_or(""));
  if (kept) {
    // The client area as it was, kept whole on today's screen.
    const QRect area = screen.marginsRemoved(margins);
    const layout::Rect fitted = layout::fitOnScreen(*kept, toLayout(area));
    window_.setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
    return;
  }
  if (!settings_) return;
  std::optional<layout::Size> histogramSize;
  if (histogram_) histogramSize = outerSize(*histogram_, margins);
  const layout::Rect frame = layout::firstWindowFrame(
      toLayout(screen), kPreferredWindowSize, outerSize(*settings_, margins), histogramSize);
  window_.setGeometry(QRect(frame.x, frame.y, frame.width, frame.height).marginsRemoved(margins));
}

bool PanelPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Show && !placed_) {
    placed_ = true;
    movePanels();
  }
  return QObject::eventFilter(watched, event);
}

void PanelPlacement::movePanels() {
  if (!settings_) return;
  const QMargins margins = frameMargins();
  std::optional<layout::Size> histogramSize;
  if (histogram_) histogramSize = outerSize(*histogram_, margins);
  const layout::PanelFrames frames = layout::panelsBeside(
      toLayout(screenArea(window_)), toLayout(window_.geometry().marginsAdded(margins)),
      outerSize(*settings_, margins), histogramSize);
  settings_->move(frames.settings.x, frames.settings.y);
  if (histogram_ && frames.histogram) histogram_->move(frames.histogram->x, frames.histogram->y);
}

void PanelPlacement::saveWindowFrame() {
  // A window that never showed keeps the frame it had.
  const QRect frame = window_.normalGeometry();
  if (!placed_ || frame.isEmpty()) return;
  defaults_.set(layout::kImageWindowFrameKey,
                layout::frameText(toLayout(frame), toLayout(screenArea(window_))));
}
