#include "ui/imagewindow/rounded_rect_path.h"

#include "app/rounded_rect.h"

QPainterPath roundedRectPainterPath(const QRectF& rect, double radius) {
  QPainterPath path;
  const auto point = [](const PathPoint& p) { return QPointF(p.x, p.y); };
  for (const PathStep& step : roundedRectPath(rect.x(), rect.y(), rect.width(), rect.height(), radius)) {
    switch (step.kind) {
      case PathStep::Kind::Move:
        path.moveTo(point(step.points[0]));
        break;
      case PathStep::Kind::Line:
        path.lineTo(point(step.points[0]));
        break;
      case PathStep::Kind::Cubic:
        path.cubicTo(point(step.points[0]), point(step.points[1]), point(step.points[2]));
        break;
      case PathStep::Kind::Close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}
