#include "ui/imagewindow/info_bar.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "ui/imagewindow/flat_band.h"

namespace {

constexpr FlatBandGreys kLightInfoBar{0.955f, {0.89f, 0.955f, 0.955f}};
constexpr FlatBandGreys kDarkInfoBar{0.12f, {0.06f, 0.06f, 0.12f}};
// The message's margins: the leading one, and the gap it keeps from the permanent texts.
constexpr int kMessageLeadingMargin = 6;
constexpr int kMessageTrailingMargin = 12;
constexpr int kPermanentTextGap = 2;

}  // namespace

QVPreviewBottomInfoView::QVPreviewBottomInfoView(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The base class repaints only the part it would draw a message in; the band under a message
  // and under the texts it hides is this bar's own. A message too long for the bar is cut short
  // with an ellipsis, so the bar's tip holds it whole.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
    setToolTip(message);
    update();
  });
}

QRect QVPreviewBottomInfoView::messageRect() const {
  // The permanent texts keep their place while a message hides the others; the message ends
  // before the first of them that shows.
  int trailing = width() - kMessageTrailingMargin;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible() || child->isWindow()) continue;
    const int edge = rightToLeft ? width() - child->geometry().right() - 1 : child->x();
    trailing = std::min(trailing, edge - kPermanentTextGap);
  }
  const int length = std::max(0, trailing - kMessageLeadingMargin);
  return rightToLeft ? QRect(width() - trailing, 0, length, height())
                     : QRect(kMessageLeadingMargin, 0, length, height());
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
