/*
 * Paints the window's small pictures in code and looks them up by name. Badges come from
 * namedImage as finished images in fixed colours. Toolbar icons come from namedIcon, which finds a
 * drawing function in kToolDrawings and hands it to inkedIcon with the widget and the palette
 * role, so no ink colour is chosen here. The placeholder for a missing thumbnail is the one
 * picture that mixes its own colour out of a palette.
 */
#include "ui/imagewindow/named_images.h"

#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "ui/imagewindow/inked_icon.h"

namespace {

// The shapes below have their coordinates written out for a square of this side. A change here
// alone would move the mirror axis, the label's box and the canvas, but would not scale the
// shapes.
constexpr int kToolSide = 32;
constexpr int kPlaceholderSide = 128;

// A magnifying glass with `mark` drawn in its lens.
void drawLens(QPainter& p, const QColor& ink, const std::function<void(QPainter&)>& mark) {
  // The lens spans 4 to 22 both ways, so its centre is (13, 13) and a mark has to be drawn around
  // that point. The handle starts at (20, 20), about 9.9 from the centre, where it touches the rim
  // of radius 9.
  p.setPen(QPen(ink, 2.5));
  p.drawEllipse(QRectF(4, 4, 18, 18));
  p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20, 20), QPointF(28, 28));
  // Back to the thin pen, or the mark would take the thick round one of the handle.
  p.setPen(QPen(ink, 2.5));
  mark(p);
}

// A three-quarter arc with its arrow head, turning clockwise or not.
void drawTurn(QPainter& p, const QColor& ink, bool clockwise) {
  if (!clockwise) {
    // Mirrors the drawing about the middle of the canvas: x becomes 32 - x, so 30 lands on 2. The
    // scale alone would send every point to a negative x, off the canvas.
    p.translate(kToolSide, 0);
    p.scale(-1, 1);
  }
  p.setPen(QPen(ink, 2.5));
  const QRectF circle(6, 6, 20, 20);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
  // begins at 180 degrees, nine o'clock, and its negative span runs clockwise over the top.
  p.drawArc(circle, 180 * 16, -270 * 16);
  QPainterPath head;
  head.moveTo(26, 10);
  head.lineTo(20, 16);
  head.lineTo(30, 18);
  head.closeSubpath();
  p.fillPath(head, ink);
}

// Draws a tool in `ink`, or a warning in its colours framed in `ink`.
using ToolDrawing = void (*)(QPainter& p, const QColor& ink);

void drawZoomIn(QPainter& p, const QColor& ink) {
  drawLens(p, ink, [](QPainter& q) {
    q.drawLine(QPointF(9, 13), QPointF(17, 13));
    q.drawLine(QPointF(13, 9), QPointF(13, 17));
  });
}

void drawZoomOut(QPainter& p, const QColor& ink) {
  drawLens(p, ink, [](QPainter& q) { q.drawLine(QPointF(9, 13), QPointF(17, 13)); });
}

void drawZoomToggle(QPainter& p, const QColor& ink) {
  QFont font = p.font();
  // Pixels rather than points, so that the label keeps its share of the canvas whatever the
  // screen's resolution.
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRect(0, 0, kToolSide, kToolSide), Qt::AlignCenter, "1:1");
}

void drawScaleToFit(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 2));
  p.drawRect(QRectF(3, 6, 26, 20));
  p.fillRect(QRectF(9, 11, 14, 10), ink);
}

void drawArrow(QPainter& p, const QColor& ink) {
  QPainterPath arrow;
  arrow.moveTo(10, 4);
  arrow.lineTo(10, 26);
  arrow.lineTo(15, 21);
  arrow.lineTo(19, 29);
  arrow.lineTo(22, 27);
  arrow.lineTo(18, 20);
  arrow.lineTo(25, 19);
  arrow.closeSubpath();
  p.fillPath(arrow, ink);
}

void drawHand(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
  // The fingers stand at x 10, 14, 18 and 22. Numbers 0 and 3 leave no remainder and start at y 9,
  // the two between them at y 6, which makes the outer fingers shorter.
  for (int finger = 0; finger < 4; ++finger)
    p.drawLine(QPointF(10 + 4 * finger, 6 + (finger % 3 == 0 ? 3 : 0)),
               QPointF(10 + 4 * finger, 18));
  p.drawLine(QPointF(5, 14), QPointF(9, 22));
  p.setBrush(ink);
  // The palm begins at y 16 and so covers the finger ends at y 18.
  p.drawRoundedRect(QRectF(8.5, 16, 15, 11), 4, 4);
}

void drawDropper(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6, 26), QPointF(20, 12));
  p.setBrush(ink);
  p.drawEllipse(QPointF(23, 9), 5, 5);
}

void drawCrop(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 3));
  // Two right angles facing each other, which cross at (9, 9) and (23, 23).
  p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(9, 23), QPointF(29, 23)}));
  p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(23, 9), QPointF(23, 29)}));
}

void drawStraighten(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 1.5, Qt::DashLine));
  p.drawLine(QPointF(3, 16), QPointF(29, 16));
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5, 22), QPointF(27, 10));
}

// A square of the clipped tone with a corner of the warning's colour.
void drawClipWarning(QPainter& p, const QColor& ink, const QColor& tone, const QColor& warning) {
  p.setPen(QPen(ink, 1.5));
  p.setBrush(tone);
  p.drawRect(QRectF(4, 4, 24, 24));
  // Drawn after the square, so that it lies over the tone and over the inner half of the frame in
  // the lower right quarter.
  p.fillRect(QRectF(16, 16, 12, 12), warning);
}

// The colour stays unnamed because the wheel has no outline; the parameter is there to fit
// ToolDrawing.
void drawSaturationWarning(QPainter& p, const QColor&) {
  const QColor wheel[] = {QColor(255, 40, 40), QColor(250, 220, 30), QColor(40, 200, 60),
                          QColor(40, 90, 255)};
  for (int quarter = 0; quarter < 4; ++quarter) {
    p.setPen(Qt::NoPen);
    p.setBrush(wheel[quarter]);
    // Pie angles are in sixteenths of a degree too: quarter 1 starts at 1440, twelve o'clock, and
    // turns anticlockwise to nine.
    p.drawPie(QRectF(4, 4, 24, 24), quarter * 90 * 16, 90 * 16);
  }
}

// The lambdas turn into plain function pointers, which works only as long as they capture nothing.
const std::pair<std::string_view, ToolDrawing> kToolDrawings[] = {
    {"ZoomInTool", drawZoomIn},
    {"ZoomOutTool", drawZoomOut},
    {"ZoomToggleTool", drawZoomToggle},
    {"ScaleToFitTool", drawScaleToFit},
    {"RotateLeftTool", [](QPainter& p, const QColor& ink) { drawTurn(p, ink, false); }},
    {"RotateRightTool", [](QPainter& p, const QColor& ink) { drawTurn(p, ink, true); }},
    {"ArrowTool", drawArrow},
    {"HandTool", drawHand},
    {"DropperTool", drawDropper},
    {"CropTool", drawCrop},
    {"StraightenTool", drawStraighten},
    {"ShadowWarning",
     [](QPainter& p, const QColor& ink) {
       drawClipWarning(p, ink, QColor(20, 20, 20), QColor(40, 90, 255));
     }},
    {"HighlightWarning",
     [](QPainter& p, const QColor& ink) {
       drawClipWarning(p, ink, QColor(250, 250, 250), QColor(255, 40, 40));
     }},
    {"SaturationWarning", drawSaturationWarning},
};

}  // namespace

// The thumbnail badges: a round disc in the mark's colour with a white sign, so that each
// reads at the strip's eight to ten points.
QImage namedImage(std::string_view name) {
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
  // A new QImage holds undefined pixels, so it has to be cleared before a shape that leaves its
  // corners free.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.5));
  p.setBrush(disc);
  // The margin of 2 leaves room for the outer half of the rim, 1.25 wide, which would otherwise be
  // cut at the edge.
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

QImage missingThumbnail(const QPalette& palette) {
  // Half way from the ground to the text: it reads, yet draws the eye less than a thumbnail.
  constexpr double kInkWeight = 0.5;
  const QColor ground = palette.color(QPalette::Window);
  const QColor text = palette.color(QPalette::WindowText);
  // Works whichever of the two is lighter: 255 to 0 gives 127.5, rounded to 128, and 50 to 255
  // gives 152.5, rounded to 153.
  const auto mix = [](int from, int to) {
    return int(std::lround(from + (to - from) * kInkWeight));
  };
  const QColor ink(mix(ground.red(), text.red()), mix(ground.green(), text.green()),
                   mix(ground.blue(), text.blue()));
  QImage image(kPlaceholderSide, kPlaceholderSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 4));
  // Runs from 8 to 120, which leaves the same margin on each side; the diagonals below use its
  // corners and so meet the frame.
  const QRectF inner(8, 8, kPlaceholderSide - 16, kPlaceholderSide - 16);
  p.drawRect(inner);
  p.drawLine(inner.topLeft(), inner.bottomRight());
  p.drawLine(inner.topRight(), inner.bottomLeft());
  p.end();
  return image;
}

QIcon namedIcon(std::string_view name, const QWidget& shownBy, QPalette::ColorRole ink) {
  // The name must match exactly, case included.
  for (const auto& [known, draw] : kToolDrawings)
    if (known == name) return inkedIcon(draw, kToolSide, shownBy, ink);
  return QIcon();
}
