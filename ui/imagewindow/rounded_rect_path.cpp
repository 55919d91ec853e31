/*
 * Builds a rounded-rectangle path, with one radius from roundedRectRadius for both axes.
 */
#include "ui/imagewindow/rounded_rect_path.h"

#include "app/imagewindow/rounded_rect.h"

QPainterPath roundedRectPainterPath(const QRectF& rect, double radius) {
  QPainterPath path;
  // The negated tests also catch NaN sides.
  if (!(rect.width() > 0) || !(rect.height() > 0)) return path;
  const double used = roundedRectRadius(rect.width(), rect.height(), radius);
  path.addRoundedRect(rect, used, used);
  return path;
}
