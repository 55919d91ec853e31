/*
 * Paints the grey ground behind a scrolled image and, if the preferences ask for it, a black
 * outline and a soft shadow around the part in view. readPreviewChrome gathers these settings,
 * setChrome keeps them and asks for a repaint when they differ, and paintEvent draws them on the
 * viewport, beneath the image widget.
 */
#include "ui/imagewindow/preview_scroll_view.h"

#include <QEvent>
#include <QPainter>

#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "ui/imagewindow/soft_shadow.h"

namespace {

constexpr const char* kBorderKey = "DrawPreviewBorder";
constexpr const char* kShadowKey = "DrawPreviewDropShadow";
constexpr float kDefaultGrey = 0.22f;
// The shadow falls one point right and down; an outline takes a point of its blur.
constexpr QPointF kShadowOffset{1, 1};
constexpr double kShadowBlur = 5, kShadowBlurWithOutline = 4;
const QColor kShadowColour(0, 0, 0, 85);  // black at a third

}  // namespace

PreviewChrome readPreviewChrome(const foundation::UserDefaults& defaults) {
  // Tests whether a value is stored, not what it is: a stored 0 is a valid black and must not turn
  // into the default.
  const float grey = defaults.object(kPreviewBackgroundGrayKey)
                         ? defaults.float_for_key(kPreviewBackgroundGrayKey)
                         : kDefaultGrey;
  PreviewChrome chrome;
  chrome.grey = grey;
  chrome.background = QColor::fromRgbF(grey, grey, grey);
  chrome.drawOutlineBorder = defaults.bool_for_key(kBorderKey);
  chrome.drawDropShadow = defaults.bool_for_key(kShadowKey);
  return chrome;
}

QVPreviewScrollView::QVPreviewScrollView(std::function<bool()> imageShown, QWidget* parent)
    : QScrollArea(parent), imageShown_(std::move(imageShown)) {
  // paintEvent fills the whole viewport itself, so Qt's own fill would be wasted.
  viewport()->setAutoFillBackground(false);
}

void QVPreviewScrollView::setChrome(const PreviewChrome& chrome) {
  if (chrome == chrome_) return;
  chrome_ = chrome;
  viewport()->update();
}

bool QVPreviewScrollView::eventFilter(QObject* watched, QEvent* event) {
  // The image moves under the viewport as it scrolls and resizes as it zooms.
  if (watched == widget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    viewport()->update();
  // QScrollArea watches its widget through this same filter and needs the events to adjust its
  // scroll bars.
  return QScrollArea::eventFilter(watched, event);
}

void QVPreviewScrollView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), chrome_.background);
  const QWidget* image = widget();
  if (!image || !(chrome_.drawDropShadow || chrome_.drawOutlineBorder)) return;
  if (!imageShown_ || !imageShown_()) return;
  // Both rectangles are in the viewport's coordinates. An image from -500 to 1500 in a viewport
  // 800 wide counts as 0 to 800, so the shadow's size stays bounded at high zoom.
  const QRect visible = image->geometry().intersected(viewport()->rect());
  if (visible.isEmpty()) return;
  const QRectF outline = QRectF(visible).adjusted(-1, -1, 1, 1);
  if (chrome_.drawDropShadow) {
    const QRectF under = chrome_.drawOutlineBorder ? outline : QRectF(visible);
    paintSoftShadow(painter, under, kShadowOffset,
                    chrome_.drawOutlineBorder ? kShadowBlurWithOutline : kShadowBlur,
                    kShadowColour);
    // The image widget is painted over this, so only the rim remains: a visible part of 100 by 80
    // gets 102 by 82 of black, one point on each side.
    painter.fillRect(under, Qt::black);
  } else {
    painter.fillRect(outline, Qt::black);
  }
}
