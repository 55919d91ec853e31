/*
 * Lays the model's cells out side by side at one fixed size, paints them and turns mouse input
 * into model clicks, scrolling and hover reports. layoutCells sets cellSize_, which cellRect and
 * cellAt use to convert between indices and points, so it has to run again whenever the height or
 * the number of cells changes. Painting goes from paintEvent through drawCell to the thumbnail,
 * badges and stars. A plain press is only remembered in pressedCell_; the release clicks it unless
 * a drag has cleared it first.
 */
#include "ui/imagewindow/thumb_list_view.h"

#include <algorithm>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/imagewindow/thumb_cell_geometry.h"
#include "app/preferences/preferences_keys.h"
#include "ui/imagewindow/display_image.h"
#include "ui/imagewindow/named_images.h"
#include "ui/imagewindow/rounded_rect_path.h"
#include "ui/imagewindow/soft_shadow.h"

namespace geometry = thumb_cell_geometry;

namespace {

// A press that moves further than this in either direction scrolls instead of clicking.
constexpr int kClickSlop = 3;
// The pen is centred on its path, so a ring inset by 3 and 3 wide covers from 1.5 to 4.5 points
// inside the cell's edge.
constexpr double kRingInset = 3, kRingRadius = 3, kRingWidth = 3;
constexpr double kHighlightWhite = 0.93;
// How far the ring darkens toward black: the current cell, another selected cell.
constexpr double kCurrentDarkening = 0.0, kOtherSelectedDarkening = 0.12;
// On a dark strip the ring's white of 0.93 becomes about 0.70 for the current cell and 0.47 for
// the others, so the current one stays the brighter.
constexpr double kDarkCurrentDarkening = 0.25, kDarkOtherSelectedDarkening = 0.5;
// Stars are ink on the strip: black over its light grey, white over its dark one, strong
// enough to read at a glance.
constexpr double kLightStarAlpha = 0.75, kDarkStarAlpha = 0.5;
constexpr double kLabelShadowBlur = 3;
constexpr std::array<double, 3> kLightStripGreys = {0.66, 0.68, 0.72};
constexpr std::array<double, 3> kDarkStripGreys = {0.12, 0.15, 0.2};

// Entry i holds the key of label i + 1; drawCell relies on this order.
constexpr std::string_view kLabelColourKeys[] = {"ThumbLabelColor1", "ThumbLabelColor2",
                                                 "ThumbLabelColor3", "ThumbLabelColor4",
                                                 "ThumbLabelColor5"};

// Scales each channel by 1 - fraction: 0.93 at 0.12 gives about 0.82. The result is opaque
// whatever the alpha of `colour`.
QColor blendTowardBlack(QColor colour, double fraction) {
  return QColor::fromRgbF(static_cast<float>(colour.redF() * (1 - fraction)),
                          static_cast<float>(colour.greenF() * (1 - fraction)),
                          static_cast<float>(colour.blueF() * (1 - fraction)));
}

QRectF toQt(const geometry::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// The transform that draws a thumbnail stored with EXIF `orientation` upright about `centre`.
QTransform orientationTransform(int orientation, QPointF centre) {
  // QTransform applies the step added last to a point first: the centre moves to the origin, the
  // point is turned, and the centre moves back. With orientation 6 and centre (50, 50), the point
  // (60, 50) becomes (10, 0), then (0, 10), then (50, 60).
  QTransform t;
  t.translate(centre.x(), centre.y());
  switch (orientation) {
    case 2:
      t.scale(-1, 1);
      break;
    case 3:
      t.rotate(180);
      break;
    case 4:
      t.scale(1, -1);
      break;
    case 5:
      t.rotate(90);
      t.scale(-1, 1);
      break;
    case 6:
      t.rotate(90);
      break;
    case 7:
      t.rotate(-90);
      t.scale(-1, 1);
      break;
    case 8:
      t.rotate(-90);
      break;
    // Orientation 1 and values outside the range leave the two translations to cancel out.
    default:
      break;
  }
  t.translate(-centre.x(), -centre.y());
  return t;
}

// Judged from the window colour's lightness, so it follows the widget's palette.
bool isDarkAppearance(const QWidget& widget) {
  return widget.palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

std::array<QColor, 5> thumbLabelColors(const foundation::UserDefaults& defaults) {
  std::array<QColor, 5> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    // Each key must read back as an OverlayColor, the type std::get asks for.
    const auto c =
        std::get<OverlayColor>(readPreference(defaults, preferenceKey(kLabelColourKeys[i])));
    colours[i] = QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                                  static_cast<float>(c.blue), static_cast<float>(c.alpha));
  }
  return colours;
}

QVThumbListView::QVThumbListView(ThumbStripModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // Without tracking, Qt sends moves only while a button is down, and the hover handler would not
  // hear of the pointer passing over cells.
  setMouseTracking(true);
}

void QVThumbListView::setLabelColors(const std::array<QColor, 5>& colors) {
  labelColors_ = colors;
  update();
}

// The three handlers are optional; each is tested before it is called.
void QVThumbListView::setHoverHandler(std::function<void(const std::string&)> handler) {
  hover_ = std::move(handler);
}
void QVThumbListView::setClickHandler(std::function<void()> handler) {
  clicked_ = std::move(handler);
}
void QVThumbListView::setDragHandler(std::function<void(int)> handler) {
  dragged_ = std::move(handler);
}

void QVThumbListView::layoutCells(int height, int minimumWidth) {
  const geometry::Size cell = geometry::cellSize(height);
  cellSize_ = QSize(static_cast<int>(cell.width), static_cast<int>(cell.height));
  // Multiplied in 64 bits so that a large cell count does not overflow before the comparison with
  // the minimum width.
  const int64_t cellsWidth = cellSize_.width() * static_cast<int64_t>(model_.cells().size());
  setFixedSize(static_cast<int>(std::max<int64_t>(cellsWidth, minimumWidth)), height);
  update();
}

QRect QVThumbListView::cellRect(int64_t index) const {
  return QRect(static_cast<int>(index * cellSize_.width()), 0, cellSize_.width(),
               cellSize_.height());
}

// Returns -1 outside the cells, including the background to the right of the last one. With three
// cells 100 wide, x = 250 gives 2, while x = 300 gives 3 and so -1. The width test comes first
// because it guards the division before any layout has been done.
int64_t QVThumbListView::cellAt(QPoint point) const {
  if (cellSize_.width() <= 0 || point.x() < 0 || point.y() < 0 || point.y() >= height()) return -1;
  const int64_t index = point.x() / cellSize_.width();
  return index < static_cast<int64_t>(model_.cells().size()) ? index : -1;
}

void QVThumbListView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The strip's flat grey gradient, top to bottom, darker in a dark appearance.
  const bool dark = isDarkAppearance(*this);
  const std::array<double, 3> greys = dark ? kDarkStripGreys : kLightStripGreys;
  // Spans the widget's whole height rather than the exposed part, so partial repaints join without
  // a seam.
  QLinearGradient gradient(0, 0, 0, height());
  for (size_t i = 0; i < greys.size(); ++i) {
    const auto grey = static_cast<float>(greys[i]);
    // Three greys land at 0, 0.5 and 1.
    gradient.setColorAt(static_cast<double>(i) / (greys.size() - 1),
                        QColor::fromRgbF(grey, grey, grey));
  }
  painter.fillRect(event->rect(), gradient);
  for (int64_t i = 0; i < static_cast<int64_t>(model_.cells().size()); ++i) {
    // Cells outside the exposed area are skipped, which keeps scrolling a long strip cheap.
    if (cellRect(i).intersects(event->rect())) drawCell(painter, i);
  }
}

void QVThumbListView::drawCell(QPainter& painter, int64_t index) {
  const QVImageDocument& document = *model_.cells()[static_cast<size_t>(index)];
  const QRect frame = cellRect(index);
  const geometry::Layout parts = geometry::layout(
      {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
  const bool dark = isDarkAppearance(*this);
  // The star brush and render hints set below must not reach the next cell, whose selection ring
  // would otherwise be filled with that brush.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (model_.isSelected(static_cast<uint64_t>(index))) {
    const QColor highlight =
        QColor::fromRgbF(float(kHighlightWhite), float(kHighlightWhite), float(kHighlightWhite));
    const bool current = model_.currentIndex() == index;
    const double darkening = current
                                 ? (dark ? kDarkCurrentDarkening : kCurrentDarkening)
                                 : (dark ? kDarkOtherSelectedDarkening : kOtherSelectedDarkening);
    painter.setPen(QPen(blendTowardBlack(highlight, darkening), kRingWidth));
    painter.drawPath(roundedRectPainterPath(
        QRectF(frame).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset), kRingRadius));
  }
  const int32_t label = document.labelValue();
  // Label 3 takes labelColors_[2]; a value outside 1 to 5 gets black, which also keeps the index
  // in range.
  const QColor labelColour =
      label >= 1 && label <= 5 ? labelColors_[static_cast<size_t>(label - 1)] : QColor(Qt::black);
  drawThumbnail(painter, document, parts, labelColour);
  // Unsaved settings outrank saved ones: one badge at a time.
  if (document.isDocumentEdited())
    drawMark(painter, namedImage("ThumbnailEditedMark"), parts, false);
  else if (document.hasImageSettings())
    drawMark(painter, namedImage("ThumbnailImageSettingsMark"), parts, false);
  if (document.hasCheckMark()) drawMark(painter, namedImage("ThumbnailCheckMark"), parts, true);
  // Stars come after the thumbnail and badges, so they lie on top where they overlap.
  const geometry::StarRow stars = geometry::starRow(parts, document.starRating());
  painter.setPen(Qt::NoPen);
  const float starWhite = dark ? 1.0f : 0.0f;
  const double starAlpha = dark ? kDarkStarAlpha : kLightStarAlpha;
  painter.setBrush(QColor::fromRgbF(starWhite, starWhite, starWhite, float(starAlpha)));
  for (int i = 0; i < stars.count; ++i) {
    const auto points = geometry::starPoints(stars.stars[static_cast<size_t>(i)]);
    QPainterPath star;
    star.moveTo(points[0].x, points[0].y);
    for (size_t p = 1; p < points.size(); ++p) star.lineTo(points[p].x, points[p].y);
    star.closeSubpath();
    // Winding fill keeps the inside solid where an outline crosses itself; the default odd-even
    // rule could leave holes there.
    star.setFillRule(Qt::WindingFill);
    painter.drawPath(star);
  }
  painter.restore();
}

void QVThumbListView::drawThumbnail(QPainter& painter, const QVImageDocument& document,
                                    const geometry::Layout& parts, const QColor& labelColour) {
  const std::shared_ptr<const DisplayImage> thumbnail = document.thumbImage();
  QImage image;
  int orientation = 1;
  geometry::AspectRatios ratios;
  if (thumbnail) {
    image = wrapDisplayImage(thumbnail);
    orientation = document.thumbImageOrientation();
    ratios = geometry::aspectRatios(double(thumbnail->width), double(thumbnail->height),
                                    document.mainImageAspectRatio());
  } else {
    // No thumbnail: the placeholder, upright and uncut.
    image = missingThumbnail(palette());
  }
  if (image.isNull()) return;
  // The placement is in the thumbnail's own unturned coordinates; `turn` carries it into the
  // strip.
  const geometry::Placement placed = geometry::placeThumbnail(
      parts.imageBox, {double(image.width()), double(image.height())}, orientation, ratios);
  const QTransform turn = orientationTransform(orientation, toQt(parts.imageBox).center());
  const QRectF destination = toQt(placed.destination);
  // The label shows as a rim around the thumbnail and as the colour of its shadow, which
  // falls down and right however the thumbnail is turned.
  const QRectF backing =
      turn.mapRect(document.labelValue() != 0 ? destination.adjusted(-1, -1, 1, 1) : destination);
  paintSoftShadow(painter, backing, {1, 1}, kLabelShadowBlur, labelColour);
  // Lies under the image, so transparent pixels of the thumbnail show the label colour.
  painter.fillRect(backing, labelColour);
  painter.save();
  // Combined with the transform already set instead of replacing it, so the painter's own mapping
  // is kept.
  painter.setTransform(turn, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(destination, image, toQt(placed.source));
  painter.restore();
}

void QVThumbListView::drawMark(QPainter& painter, const QImage& mark, const geometry::Layout& parts,
                               bool right) {
  if (mark.isNull() || mark.height() <= 0) return;
  const double height = parts.markSize;
  // Keeps the mark's proportions: a 20 by 10 image drawn 8 high is 16 wide. The height was tested
  // above because it divides here.
  const double width = mark.width() * height / mark.height();
  const double x = right ? parts.inset.x + parts.inset.width - width : parts.inset.x;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(x, parts.inset.y, width, height), mark);
}

void QVThumbListView::mousePressEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const int64_t cell = cellAt(event->position().toPoint());
  // A click with a modifier acts on the press. Alt and Meta also come this way but set no key, so
  // the model sees a click without modifiers.
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    // Cleared so that the release does not click the same cell again.
    pressedCell_ = -1;
    if (cell >= 0) {
      ThumbStripModel::Modifiers keys;
      keys.shift = modifiers & Qt::ShiftModifier;
      keys.command = modifiers & Qt::ControlModifier;
      model_.click(static_cast<uint64_t>(cell), keys);
      // Called after the model has changed, so the handler sees the new selection.
      if (clicked_) clicked_();
      update();
    }
    return;
  }
  // Global coordinates, because scrolling moves this widget under the pointer and would distort
  // local ones.
  pressPosition_ = lastDragPosition_ = event->globalPosition().toPoint();
  pressedCell_ = cell;
}

void QVThumbListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (event->buttons() & Qt::LeftButton) {
    const QPoint moved = global - pressPosition_;
    // Once past the slop the click is lost for good, even if the pointer returns to where it
    // started.
    if (std::abs(moved.x()) > kClickSlop || std::abs(moved.y()) > kClickSlop) pressedCell_ = -1;
    // Only the step since the last move is passed on. Pressed at x = 100 and moved to 102, then
    // 105, the first move is within the slop and the second reports 3. A plain press on empty
    // background scrolls from the first move, since there is no cell to click.
    if (pressedCell_ < 0 && dragged_) dragged_(global.x() - lastDragPosition_.x());
    lastDragPosition_ = global;
    return;
  }
  const int64_t cell = cellAt(event->position().toPoint());
  if (hover_)
    hover_(cell >= 0 ? model_.cells()[static_cast<size_t>(cell)]->fileURL().value_or("").string()
                     : std::string());
}

void QVThumbListView::mouseReleaseEvent(QMouseEvent*) {
  // The upper bound is tested again because the model may have lost cells since the press.
  if (pressedCell_ >= 0 && pressedCell_ < static_cast<int64_t>(model_.cells().size())) {
    model_.click(static_cast<uint64_t>(pressedCell_), {});
    if (clicked_) clicked_();
    update();
  }
  pressedCell_ = -1;
}

bool QVThumbListView::event(QEvent* event) {
  // Everything but tooltips goes to the base class, which dispatches to the mouse, paint and leave
  // handlers here.
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int64_t cell = cellAt(help->pos());
  if (cell < 0) {
    QToolTip::hideText();
  } else {
    // The cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
    QToolTip::showText(
        help->globalPos(),
        QString::fromStdString(thumbnailTooltipFor(*model_.cells()[static_cast<size_t>(cell)])),
        this, cellRect(cell));
  }
  return true;
}

void QVThumbListView::leaveEvent(QEvent*) {
  // No move event arrives after the pointer has left, so the last path is withdrawn here.
  if (hover_) hover_(std::string());
}
