/*
 * Paints a blurred shadow by stacking translucent rounded rectangles, largest first, around the
 * moved rectangle.
 */
#include "ui/imagewindow/soft_shadow.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

void paintSoftShadow(QPainter& painter, const QRectF& rect, QPointF offset, double blur,
                     const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Rings of one point each pile up toward the rectangle, so the shadow darkens inward.
  const int rings = std::max(1, static_cast<int>(std::lround(blur)));
  QColor layer = colour;
  // A blur of 3 gives three rings, each at half the colour's alpha, grown by 2, 1 and 0 points; a
  // blur of 1 gives one at full alpha.
  layer.setAlphaF(static_cast<float>(colour.alphaF() * 2.0 / (rings + 1)));
  painter.setBrush(layer);
  const QRectF moved = rect.translated(offset);
  for (int ring = rings; ring >= 1; --ring) {
    const double grow = ring - 1;
    painter.drawRoundedRect(moved.adjusted(-grow, -grow, grow, grow), grow, grow);
  }
  painter.restore();
}
