#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace test_support {

// The pixels of `area` in `shot` nearer to `ink` than to `paper`: what text drawn there in `ink`
// leaves, none where only `paper` is.
inline int64_t inkPixels(const QImage& shot, const QRect& area, const QColor& ink,
                         const QColor& paper) {
  const auto distance = [](QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
           std::abs(qBlue(pixel) - colour.blue());
  };
  int64_t count = 0;
  const QRect inside = area.intersected(shot.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb pixel = shot.pixel(x, y);
      if (distance(pixel, ink) < distance(pixel, paper)) ++count;
    }
  return count;
}

// The part of `widget` before the first of its visible children, across its whole height: where
// a status bar draws a message while it hides all but its permanent widgets.
inline QRect areaBeforeVisibleChildren(const QWidget& widget) {
  int end = widget.width();
  for (const QWidget* child : widget.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->isVisible() && !child->isWindow()) end = std::min(end, child->x());
  return QRect(0, 0, end, widget.height());
}

}  // namespace test_support
