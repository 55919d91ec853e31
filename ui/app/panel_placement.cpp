/*
 * Decides where the image window and its panels stand at launch. placePanels() runs before the
 * window shows: it restores kept frames, notes in settings_ and histogram_ the panels that have
 * none, and sizes the window to leave them room. The first Show event then moves the noted panels
 * beside the window. Calculations use outer frames, so decoration margins are added before the
 * layout functions and removed before setGeometry().
 */
#include "ui/app/panel_placement.h"

#include <optional>

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "app/histogram/histogram_panel.h"
#include "platform/foundation/user_defaults.h"
#include "ui/app/frame_autosave.h"

namespace {

namespace layout = window_layout;

constexpr layout::Size kPreferredWindowSize{1200, 860};
// The autosave names the frames are kept under.
constexpr const char* kImageWindowName = "ImageWindow";
constexpr const char* kSettingsPanelName = "SettingsPanel";
constexpr const char* kHistogramName = "Histogram";
// A title bar and thin borders, until the window manager tells the image window's own.
constexpr QMargins kAssumedFrameMargins(1, 24, 1, 1);

// With the assumed margins a 300 by 600 widget counts as 302 by 625: 1 + 1 in width, 24 + 1 in
// height.
layout::Size outerSize(const QWidget& widget, const QMargins& margins) {
  return {widget.width() + margins.left() + margins.right(),
          widget.height() + margins.top() + margins.bottom()};
}

}  // namespace

PanelPlacement::PanelPlacement(foundation::UserDefaults& defaults, QWidget& window)
    : defaults_(defaults),
      window_(window),
      windowFrame_(new FrameAutosave(defaults, window, kImageWindowName)) {
  window_.installEventFilter(this);
}

QMargins PanelPlacement::frameMargins() const {
  const QWindow* handle = window_.windowHandle();
  const QMargins margins = handle ? handle->frameMargins() : QMargins();
  // Before the window has a native handle, or while that reports no margins, the assumed ones
  // stand in.
  return margins.isNull() ? kAssumedFrameMargins : margins;
}

void PanelPlacement::placePanels(QWidget* settings, QWidget* histogram) {
  const bool histogramOpens = histogram && defaults_.bool_for_key(histogram_panel::kIsOpen);
  // A panel the user has placed goes back there; the others are placed beside the window.
  if (settings && !(new FrameAutosave(defaults_, *settings, kSettingsPanelName))->restore())
    settings_ = settings;
  // The autosave object is created even for a histogram that stays closed, so that its frame is
  // kept if the user opens it later. Only one that opens now is noted for placing.
  if (histogram && !(new FrameAutosave(defaults_, *histogram, kHistogramName))->restore() &&
      histogramOpens)
    histogram_ = histogram;
  // The sizes are needed before the panels have been shown and laid out.
  for (QWidget* panel : {settings_.data(), histogram_.data()})
    if (panel) panel->adjustSize();
  if (windowFrame_->restore()) {
    // A closed histogram covers nothing, so it takes no room from the window.
    fitBesidePanels(settings, histogramOpens ? histogram : nullptr);
    return;
  }
  if (!settings) return;
  const QMargins margins = frameMargins();
  std::optional<layout::Size> histogramSize;
  if (histogramOpens) histogramSize = outerSize(*histogram, margins);
  const layout::Rect frame =
      layout::firstWindowFrame(layoutRect(availableScreenArea(window_)), kPreferredWindowSize,
                               outerSize(*settings, margins), histogramSize);
  window_.setGeometry(QRect(frame.x, frame.y, frame.width, frame.height).marginsRemoved(margins));
}

// A kept frame may have grown under a panel, or a panel been put back over it: the window
// gives up that side. The panels still to place go beside it later, where they will land.
void PanelPlacement::fitBesidePanels(QWidget* settings, QWidget* histogram) {
  // Panels with a kept frame are avoided where they stand; for the others the landing place is
  // computed first, from the frame already reduced, and the window then gives up that part too.
  const QMargins margins = frameMargins();
  layout::Rect frame = layoutRect(window_.geometry().marginsAdded(margins));
  for (QWidget* panel : {settings, histogram})
    if (panel && panel != settings_ && panel != histogram_)
      frame = layout::besidePanel(frame, layoutRect(panel->geometry().marginsAdded(margins)));
  if (settings_ || histogram_) {
    std::optional<layout::Size> histogramSize;
    if (histogram_) histogramSize = outerSize(*histogram_, margins);
    const layout::PanelFrames frames =
        layout::panelsBeside(layoutRect(availableScreenArea(window_)), frame,
                             settings_ ? outerSize(*settings_, margins) : layout::Size{},
                             histogramSize);
    if (settings_) frame = layout::besidePanel(frame, frames.settings);
    if (histogram_ && frames.histogram) frame = layout::besidePanel(frame, *frames.histogram);
  }
  window_.setGeometry(
      QRect(frame.x, frame.y, frame.width, frame.height).marginsRemoved(margins));
}

bool PanelPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Show && !placed_) {
    // Later shows, such as after hiding the window, must not move panels the user has since
    // arranged.
    placed_ = true;
    movePanels();
  }
  return QObject::eventFilter(watched, event);
}

void PanelPlacement::movePanels() {
  if (!settings_ && !histogram_) return;
  const QMargins margins = frameMargins();
  const auto sizeOf = [&](const QWidget* panel) {
    return panel ? outerSize(*panel, margins) : layout::Size{};
  };
  std::optional<layout::Size> histogramSize;
  if (histogram_) histogramSize = sizeOf(histogram_);
  const layout::PanelFrames frames = layout::panelsBeside(
      layoutRect(availableScreenArea(window_)),
      layoutRect(window_.geometry().marginsAdded(margins)), sizeOf(settings_), histogramSize);
  // For a top-level widget move() places the outer frame, so no margins are removed here.
  if (settings_) settings_->move(frames.settings.x, frames.settings.y);
  if (histogram_ && frames.histogram) histogram_->move(frames.histogram->x, frames.histogram->y);
}
