#pragma once

#include <QPainterPath>
#include <QRectF>

// `rect` with its corners rounded by roundedRectRadius; an empty path for a rectangle of zero
// or negative width or height, which Qt would otherwise turn around and draw.
QPainterPath roundedRectPainterPath(const QRectF& rect, double radius);
