/*
 * Puts a Qt face on a core curve view: it paints the grid, curves and knots, and translates mouse
 * and key events into the core's terms. The core holds the state and asks for a repaint through
 * the redraw handler, which schedules paintEvent. The core counts y upward from the bottom, so
 * painting and mouse input both flip Qt's y axis and must do so in the same way. The read-out
 * texts are fetched from the core again after painting and after most input.
 */
#include "ui/settingspanel/curve_view_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/imagewindow/legible_inks.h"

namespace {

// Grey levels from 0 (black) to 1 (white).
struct Palette {
  qreal background, minorGrid, majorGrid;
};
constexpr Palette kLight{1.0, 0.92, 0.72};
constexpr Palette kDark{0.28, 0.36, 0.46};
// A curve reads as a line of text does; the other channels stay faint yet visibly present.
constexpr double kCurveContrast = 4.5;
constexpr double kOtherChannelContrast = 2.2;
constexpr qreal kKnotRadius = 4.0;
constexpr qreal kKnotGray = 0.7;
constexpr qreal kSelectedKnotGray = 0.4;
constexpr qreal kDiagonalDash = 4.0;
constexpr double kFullGrid = 256.0;

// Grid lines a quarter of the area apart, the first at `start` of the width and height.
constexpr qreal kMinorGridStart = 1.0 / 8;
constexpr qreal kMajorGridStart = 1.0 / 4;
// Lines on the far edge are left out by the strict comparison. For w = 256, the minor grid has x =
// 32, 96, 160 and 224, and the major grid 64, 128 and 192, so minor lines fall midway between
// major ones.
void add_grid_lines(QPainterPath& path, qreal w, qreal h, qreal start) {
  for (qreal x = w * start; x < w; x += w / 4) {
    path.moveTo(x, 0);
    path.lineTo(x, h);
  }
  for (qreal y = h * start; y < h; y += h / 4) {
    path.moveTo(0, y);
    path.lineTo(w, y);
  }
}

QColor gray(qreal level) { return QColor::fromRgbF(level, level, level); }

CurveEditorModifiers modifiers_of(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
          m.testFlag(Qt::ShiftModifier)};
}

// Returns 0 for a key the curve has no use for, which keyPressEvent then passes on. Qt reports
// Shift+Tab as Key_Backtab, hence its own case.
uint32_t key_code(int key) {
  switch (key) {
    case Qt::Key_Up:
      return kKeyUpArrow;
    case Qt::Key_Down:
      return kKeyDownArrow;
    case Qt::Key_Left:
      return kKeyLeftArrow;
    case Qt::Key_Right:
      return kKeyRightArrow;
    case Qt::Key_Backspace:
      return kKeyBackspace;
    case Qt::Key_Delete:
      return kKeyForwardDelete;
    case Qt::Key_Tab:
      return kKeyTab;
    case Qt::Key_Backtab:
      return kKeyBackTab;
    default:
      return 0;
  }
}

// Needs at least one point, as the path starts at the first.
QPainterPath path_of(const std::vector<CurvePoint>& points) {
  QPainterPath path;
  path.moveTo(points.front().x, points.front().y);
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
  return path;
}

// The channel's hue, or the palette's text for a master curve.
QColor channel_hue(int32_t type, const QPalette& palette) {
  // The result is used unchecked, so `type` must be a channel that curve_channel knows.
  const std::optional<CurveHue> hue = curve_channel(type)->hue;
  if (!hue) return palette.color(QPalette::WindowText);
  return QColor::fromRgbF(hue->red, hue->green, hue->blue);
}

}  // namespace

QVCurveViewWidget::QVCurveViewWidget(QVCurveView& core, QWidget* parent)
    : QWidget(parent), core_(core) {
  setFixedSize(kSide, kSide);
  // Without tracking, Qt would report moves only while a button is down, and the read-outs could
  // not follow a hovering pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole widget, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  core_.setRedrawHandler([this] { update(); });
}

// The handler captures `this`, so it must be removed before the widget goes; the core view is not
// owned here.
QVCurveViewWidget::~QVCurveViewWidget() { core_.setRedrawHandler(nullptr); }

void QVCurveViewWidget::setReadoutFields(QLineEdit* inputText, QLineEdit* outputText) {
  inputText_ = inputText;
  outputText_ = outputText;
}

// Flips y: in a widget 200 high, a pointer at y = 30 from the top becomes 170 from the bottom.
CurveViewPoint QVCurveViewWidget::viewPoint(const QPointF& position) const {
  return {position.x(), height() - position.y()};
}

void QVCurveViewWidget::showReadouts() {
  if (inputText_) inputText_->setText(QString::fromStdString(core_.inputText()));
  if (outputText_) outputText_->setText(QString::fromStdString(core_.outputText()));
}

void QVCurveViewWidget::paintEvent(QPaintEvent*) {
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const Palette& colours = dark ? kDark : kLight;
  // One pixel on each side is kept for the frame.
  const qreal w = width() - 2, h = height() - 2;
  QPainter painter(this);
  // Drawn as the curve sees it: y upward from the bottom.
  painter.translate(0, height());
  // Together with the translation this maps (x, y) to (x, height - y), the inverse of viewPoint().
  painter.scale(1, -1);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor ground = gray(colours.background);
  painter.fillRect(rect(), ground);

  QPainterPath minor;
  add_grid_lines(minor, w, h, kMinorGridStart);
  painter.strokePath(minor, QPen(gray(colours.minorGrid), 1));
  QPainterPath major;
  // add_grid_lines stops short of the far edges, so an area smaller than the full grid gets its
  // closing lines at the right and top here.
  if (w < kFullGrid) {
    major.moveTo(w, 0);
    major.lineTo(w, h);
  }
  if (h < kFullGrid) {
    major.moveTo(0, h);
    major.lineTo(w, h);
  }
  add_grid_lines(major, w, h, kMajorGridStart);
  const QPen majorPen(gray(colours.majorGrid), 1);
  painter.strokePath(major, majorPen);
  QPen diagonal = majorPen;
  diagonal.setDashPattern({kDiagonalDash, kDiagonalDash});
  // Smoothing is on for the slanted diagonal only; the straight grid and frame lines stay sharp
  // without it.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(diagonal);
  painter.drawLine(QPointF(0, 0), QPointF(w, h));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0, 0, width() - 1, height() - 1));

  core_.prepareForDrawing();
  // With no knots, the grid and frame are all that is drawn.
  const SettingsCurve* knots = core_.knots();
  if (knots) {
    // The clip is set before the origin moves, so it covers exactly the area inside the frame;
    // curves and knots cannot paint over it.
    painter.setClipRect(QRectF(1, 1, w, h));
    painter.translate(1, 1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One-pixel lines through the middle of the pixels: a flat curve stays one crisp row
    // instead of two half-toned ones.
    painter.translate(0.5, -0.5);
    // The other channels come first so that the current curve lies on top of them.
    for (int32_t type : core_.otherChannelsToDraw()) {
      const QColor faint = faintInk(channel_hue(type, palette()), ground, kOtherChannelContrast);
      painter.strokePath(path_of(curve_path(*core_.getKnotsForChannelType(type))), QPen(faint, 1));
    }
    // The half-pixel shift is undone because a line two pixels wide is already crisp when centred
    // on a pixel boundary.
    painter.translate(-0.5, 0.5);
    const QColor ink =
        legibleInk(channel_hue(core_.currentCurveChannelType(), palette()), ground, kCurveContrast);
    painter.strokePath(path_of(curve_path(*knots)), QPen(ink, 2));
    painter.setPen(Qt::NoPen);
    // Knots are stored flat as x, y, x, y, so i steps by two and the selected index is that of a
    // knot's x: the second knot is 2, not 1. The bound also leaves out an unpaired last value.
    for (size_t i = 0; i + 1 < knots->size(); i += 2) {
      const bool selected = i == core_.selectedKnotIndex();
      painter.setBrush(gray(selected ? kSelectedKnotGray : kKnotGray));
      painter.drawEllipse(QPointF((*knots)[i] + 0.5, (*knots)[i + 1] + 0.5), kKnotRadius,
                          kKnotRadius);
    }
  }
  // Redraws can come from the core without any input event here, so the read-outs are brought up
  // to date as well.
  showReadouts();
}

void QVCurveViewWidget::mousePressEvent(QMouseEvent* event) {
  core_.mouseDown(viewPoint(event->position()), modifiers_of(event->modifiers()));
  showReadouts();
}

void QVCurveViewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons().testFlag(Qt::LeftButton)) {
    core_.mouseDragged(viewPoint(event->position()), modifiers_of(event->modifiers()));
  } else {
    core_.mouseMoved(viewPoint(event->position()));
  }
  showReadouts();
}

void QVCurveViewWidget::enterEvent(QEnterEvent*) {
  core_.mouseEntered();
  // Taking focus on entry lets keys act on the curve without a click first.
  setFocus(Qt::MouseFocusReason);
}

void QVCurveViewWidget::leaveEvent(QEvent*) {
  core_.mouseExited();
  showReadouts();
}

void QVCurveViewWidget::keyPressEvent(QKeyEvent* event) {
  const uint32_t key = key_code(event->key());
  const CurveEditorModifiers modifiers = modifiers_of(event->modifiers());
  // Ctrl with an arrow is the window's shortcut, not a nudge.
  const bool arrow = key >= kKeyUpArrow && key <= kKeyRightArrow;
  // The arrow test needs the four arrow codes to be consecutive, from up to right. The order
  // matters too: keyDown runs only for keys that pass the first two tests. The rest go to QWidget,
  // which lets the event travel on to the parent.
  if (key == 0 || (arrow && modifiers.command) || !core_.keyDown(key, modifiers)) {
    QWidget::keyPressEvent(event);
    return;
  }
  showReadouts();
}

// Qt tries to move the focus on Tab before it delivers the key; refusing here makes Tab and
// Shift+Tab arrive in keyPressEvent.
bool QVCurveViewWidget::focusNextPrevChild(bool) { return false; }
