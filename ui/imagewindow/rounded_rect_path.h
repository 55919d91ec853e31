#pragma once

#include <QPainterPath>
#include <QRectF>

// The rounded rectangle of app/rounded_rect as a painter path over `rect`.
QPainterPath roundedRectPainterPath(const QRectF& rect, double radius);
