#include "ui/imagewindow/named_images.h"

#include <functional>
#include <utility>

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kToolSide = 32;
constexpr int kPlaceholderSide = 128;
const QColor kInk(60, 60, 60);

// A magnifying glass with `mark` drawn in its lens.
void drawLens(QPainter& p, const std::function<void(QPainter&)>& mark) {
  p.setPen(QPen(kInk, 2.5));
  p.drawEllipse(QRectF(4, 4, 18, 18));
  p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20, 20), QPointF(28, 28));
  p.setPen(QPen(kInk, 2.5));
  mark(p);
}

// A three-quarter arc with its arrow head, turning clockwise or not.
void drawTurn(QPainter& p, bool clockwise) {
  if (!clockwise) {
    p.translate(kToolSide, 0);
    p.scale(-1, 1);
  }
  p.setPen(QPen(kInk, 2.5));
  const QRectF circle(6, 6, 20, 20);
  p.drawArc(circle, 180 * 16, -270 * 16);
  QPainterPath head;
  head.moveTo(26, 10);
  head.lineTo(20, 16);
  head.lineTo(30, 18);
  head.closeSubpath();
  p.fillPath(head, kInk);
}

// False for a name that is not one of the tools.
bool drawTool(QPainter& p, std::string_view name) {
  if (name == "ZoomInTool") {
    drawLens(p, [](QPainter& q) {
      q.drawLine(QPointF(9, 13), QPointF(17, 13));
      q.drawLine(QPointF(13, 9), QPointF(13, 17));
    });
  } else if (name == "ZoomOutTool") {
    drawLens(p, [](QPainter& q) { q.drawLine(QPointF(9, 13), QPointF(17, 13)); });
  } else if (name == "ZoomToggleTool") {
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRect(0, 0, kToolSide, kToolSide), Qt::AlignCenter, "1:1");
  } else if (name == "ScaleToFitTool") {
    p.setPen(QPen(kInk, 2));
    p.drawRect(QRectF(3, 6, 26, 20));
    p.fillRect(QRectF(9, 11, 14, 10), kInk);
  } else if (name == "RotateLeftTool" || name == "RotateRightTool") {
    drawTurn(p, name == "RotateRightTool");
  } else if (name == "ArrowTool") {
    QPainterPath arrow;
    arrow.moveTo(10, 4);
    arrow.lineTo(10, 26);
    arrow.lineTo(15, 21);
    arrow.lineTo(19, 29);
    arrow.lineTo(22, 27);
    arrow.lineTo(18, 20);
    arrow.lineTo(25, 19);
    arrow.closeSubpath();
    p.fillPath(arrow, kInk);
  } else if (name == "HandTool") {
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    for (int finger = 0; finger < 4; ++finger)
      p.drawLine(QPointF(10 + 4 * finger, 6 + (finger % 3 == 0 ? 3 : 0)), QPointF(10 + 4 * finger, 18));
    p.drawLine(QPointF(5, 14), QPointF(9, 22));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(8.5, 16, 15, 11), 4, 4);
  } else if (name == "DropperTool") {
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 26), QPointF(20, 12));
    p.setBrush(kInk);
    p.drawEllipse(QPointF(23, 9), 5, 5);
  } else if (name == "CropTool") {
    p.setPen(QPen(kInk, 3));
    p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(9, 23), QPointF(29, 23)}));
    p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(23, 9), QPointF(23, 29)}));
  } else if (name == "StraightenTool") {
    p.setPen(QPen(kInk, 1.5, Qt::DashLine));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 22), QPointF(27, 10));
  } else if (name == "ShadowWarning" || name == "HighlightWarning") {
    const bool shadow = name == "ShadowWarning";
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(shadow ? QColor(20, 20, 20) : QColor(250, 250, 250));
    p.drawRect(QRectF(4, 4, 24, 24));
    p.fillRect(QRectF(16, 16, 12, 12), shadow ? QColor(40, 90, 255) : QColor(255, 40, 40));
  } else if (name == "SaturationWarning") {
    const QColor wheel[] = {QColor(255, 40, 40), QColor(250, 220, 30), QColor(40, 200, 60),
                            QColor(40, 90, 255)};
    for (int quarter = 0; quarter < 4; ++quarter) {
      p.setPen(Qt::NoPen);
      p.setBrush(wheel[quarter]);
      p.drawPie(QRectF(4, 4, 24, 24), quarter * 90 * 16, 90 * 16);
    }
  } else {
    return false;
  }
  return true;
}

// The thumbnail badges: a round disc in the mark's colour with a white sign, so that each
// reads at the strip's eight to ten points.
QImage badge(std::string_view name) {
  QColor disc;
  if (name == "ThumbnailEditedMark")
    disc = QColor(235, 130, 30);
  else if (name == "ThumbnailImageSettingsMark")
    disc = QColor(70, 120, 200);
  else if (name == "ThumbnailCheckMark")
    disc = QColor(60, 170, 70);
  else
    return QImage();
  QImage image(kToolSide, kToolSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.5));
  p.setBrush(disc);
  p.drawEllipse(QRectF(2, 2, kToolSide - 4, kToolSide - 4));
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (name == "ThumbnailCheckMark") {
    p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 22), QPointF(23, 10)}));
  } else if (name == "ThumbnailEditedMark") {
    p.drawLine(QPointF(10, 22), QPointF(22, 10));  // a pencil stroke
  } else {
    for (const double y : {11.0, 16.0, 21.0}) p.drawLine(QPointF(10, y), QPointF(22, y));
  }
  return image;
}

// A grey frame with a diagonal cross: no thumbnail to show.
QImage placeholder() {
  QImage image(kPlaceholderSide, kPlaceholderSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(200, 200, 200));
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(140, 140, 140), 4));
    const QRectF inner(8, 8, kPlaceholderSide - 16, kPlaceholderSide - 16);
    p.drawRect(inner);
    p.drawLine(inner.topLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomLeft());
  }
  return image;
}

}  // namespace

QImage namedImage(std::string_view name) {
  if (name == "unavailableThumbBig") return placeholder();
  if (QImage mark = badge(name); !mark.isNull()) return mark;
  QImage image(kToolSide, kToolSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  bool known = false;
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    known = drawTool(p, name);
  }
  return known ? image : QImage();
}
