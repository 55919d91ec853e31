#include "ui/imagewindow/info_bar.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "ui/imagewindow/flat_band.h"

namespace {

constexpr FlatBandGreys kLightInfoBar{0.955f, {0.89f, 0.955f, 0.955f}};
constexpr FlatBandGreys kDarkInfoBar{0.12f, {0.06f, 0.06f, 0.12f}};
// The bar's margin at either end, which its texts keep as the message does.
constexpr int kBarMargin = 6;
// Where the message ends when no permanent text shows.
constexpr int kMessageTrailingMargin = 12;

}  // namespace

QVPreviewBottomInfoView::QVPreviewBottomInfoView(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContentsMargins(kBarMargin, 0, kBarMargin, 0);
  // The base class repaints only the part it would draw a message in; the band under a message
  // and under the texts it hides is this bar's own. A message too long for the bar is cut short
  // with an ellipsis, so the bar's tip holds it whole.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
    setToolTip(message);
    update();
  });
}

QRect QVPreviewBottomInfoView::messageRect() const {
  // The permanent texts keep their place while a message hides the others; the message ends an
  // em before the first of them that shows, so that the two never read as one line.
  const int gap = QFontInfo(font()).pixelSize();
  int trailing = width() - kMessageTrailingMargin;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible() || child->isWindow()) continue;
    const int edge = rightToLeft ? width() - child->geometry().right() - 1 : child->x();
    trailing = std::min(trailing, edge - gap);
  }
  const int length = std::max(0, trailing - kBarMargin);
  return rightToLeft ? QRect(width() - trailing, 0, length, height())
                     : QRect(kBarMargin, 0, length, height());
}

void QVPreviewBottomInfoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFlatBand(painter, rect(), darkAppearance(palette()) ? kDarkInfoBar : kLightInfoBar);
  const QString message = currentMessage();
  if (message.isEmpty()) return;
  // The band is drawn here instead of by the style, so the message must be too.
  const QRect area = messageRect();
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(message, Qt::ElideRight, area.width()));
}
