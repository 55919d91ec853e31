#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// A shadow under `rect`: the rectangle moved by `offset` and faded out over `blur` points, in
// `colour` (whose alpha is the shadow's strength where it is solid).
void paintSoftShadow(QPainter& painter, const QRectF& rect, QPointF offset, double blur,
                     const QColor& colour);
