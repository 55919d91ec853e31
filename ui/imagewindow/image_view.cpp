/*
 * Draws the image in a widget sized to the zoomed, turned picture, and turns mouse, key and
 * touchpad input into tool actions. Input goes to the tool state, the crop editor or a callback to
 * the window; a callback that isn't set is skipped. Painting takes the current frame from the
 * shared FrameStore: the whole preview, a detail for the visible part, masks, then grid, crop box
 * and straighten line. The crop editor's geometry must follow the rotated size and scale, which
 * updateFrameSize and setupNewImage see to. The crop and visible rectangles count y from the
 * bottom, Qt from the top.
 */
#include "ui/imagewindow/image_view.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTouchEvent>

#include "app/metadata/document_metadata.h"
#include "ui/imagewindow/display_image.h"

namespace {

QRectF toQt(const ViewRect& r) { return {r.x, r.y, r.width, r.height}; }

QColor toQt(const OverlayColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

// The warning's colour where the mask marks a pixel, clear elsewhere.
QImage colouredMask(const std::vector<uint8_t>& mask, uint64_t width, uint64_t height,
                    const QColor& colour) {
  QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  const QRgb paint = colour.rgba();
  // The image format stores colour already multiplied by alpha: red 255 at alpha 128 is written as
  // 128.
  const QRgb premultiplied = qPremultiply(paint);
  for (uint64_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    const uint8_t* marks = mask.data() + y * width;
    // A zero byte is what marks a pixel; other values stay clear.
    for (uint64_t x = 0; x < width; ++x) row[x] = marks[x] == 0 ? premultiplied : 0;
  }
  return image;
}

}  // namespace

QVImageView::QVImageView(FrameStore& frames, QColor background, WindowLinks window,
                         PreviewToolLinks tools, QWidget* parent)
    : QWidget(parent),
      frames_(frames),
      background_(background),
      window_(std::move(window)),
      toolLinks_(std::move(tools)),
      tools_({[this](int segment) {
                if (toolLinks_.selectSegment) toolLinks_.selectSegment(segment);
              },
              [this](ToolButtons buttons) {
                if (toolLinks_.settingsPanelTools) toolLinks_.settingsPanelTools(buttons);
              },
              [this] { update(); }}),
      crop_({[this](const std::string& text) {
               if (toolLinks_.setCroppedSizeText) toolLinks_.setCroppedSizeText(text);
             },
             [this](const CropRect& r) {
               if (toolLinks_.setCropRect) toolLinks_.setCropRect(r.x, r.y, r.width, r.height);
             },
             [this] { update(); },
             [this](double x, double y) {
               // The view's parent is the scroll area's viewport and that one's parent the area,
               // hence two steps up. The crop point counts y from the bottom, so it is flipped for
               // ensureVisible.
               if (auto* area = qobject_cast<QScrollArea*>(parentWidget()->parentWidget()))
                 area->ensureVisible(int(x), int(height() - y), 1, 1);
             },
             [this](int32_t code) {
               return toolLinks_.constrainCropRatioForTag
                          ? toolLinks_.constrainCropRatioForTag(code)
                          : 0.0f;
             }}) {
  // Qt then doesn't clear the widget before painting, so paintEvent must fill the whole exposed
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held, and the readouts and cursor
  // wouldn't follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_AcceptTouchEvents);
  doubleTapTimer_.setSingleShot(true);
  QObject::connect(&doubleTapTimer_, &QTimer::timeout, this,
                   [this] { twoFingerDoubleTapIsPossible_ = false; });
}

void QVImageView::setBackground(const QColor& background) {
  if (background == background_) return;
  background_ = background;
  update();
}

// Must run after a change of rotated_ or scale_, or the crop editor would measure points against
// the former picture.
void QVImageView::updateCropGeometry() {
  crop_.setGeometry(rotated_.width, rotated_.height, devicePixelRatioF(), scale_);
}

ViewMapping QVImageView::mapping() const {
  return {orientation_.flipHorizontal, orientation_.flipVertical, orientation_.rotationDegrees,
          double(width()), double(height()), full_.width, full_.height, scale_};
}

std::optional<QLineF> QVImageView::straightenLine() const {
  if (!drawStraightenLine_) return std::nullopt;
  return QLineF(straightenStart_, straightenEnd_);
}

std::optional<PixelColor> QVImageView::getImagePixelColor(QPointF at) const {
  const ShownFrame frame = frames_.current();
  // The detail is sampled when there is one, otherwise the full preview. imagePixelColor is told
  // which, since the two cover different parts of the image.
  const bool visible = frame.sourceVisible != nullptr;
  const std::shared_ptr<const PreviewImage> buffer = visible ? frame.sourceVisible : frame.sourceFull;
  if (!buffer) return std::nullopt;
  const CropBoxEditor::Point p = upward(at);
  double x = p.x, y = p.y;
  const ViewMapping m = mapping();
  convertViewPointToImagePoint(x, y, m);
  const int64_t size = window_.dropperSampleSize ? window_.dropperSampleSize() : 1;
  return imagePixelColor(*buffer, visible, x, y, m, devicePixelRatioF(), size);
}

void QVImageView::frameShown() {
  // The picture can change under a resting pointer; the remembered position lets the readouts
  // follow without a mouse move. After the pointer has left there is nothing to update.
  if (pointer_) updateReadouts(*pointer_);
}

void QVImageView::updateReadouts(QPointF at) {
  const ShownFrame frame = frames_.current();
  if (!window_.readout || !frame.full) return;
  const ReadoutItems items = window_.readoutItems ? window_.readoutItems() : ReadoutItems{};
  std::optional<PixelColor> colour;
  if (items.rgb || items.lab || items.xyz) colour = getImagePixelColor(at);
  colourReadouts_.setProfile(frame.profile);
  const bool sixteen = window_.use16bitLabels && window_.use16bitLabels();
  // The position is divided by the scale: at 0.5, a pointer at 150, 80 is passed on as 300, 160.
  // Here y still counts from the top.
  window_.readout(
      pointerReadouts(at.x() / scale_, at.y() / scale_, colour, items, sixteen, colourReadouts_));
}

void QVImageView::updateCursor(QPointF at) {
  switch (tools_.toolCursor()) {
    case kToolArrow:
      setCursor(Qt::ArrowCursor);
      return;
    case kToolHand:
      setCursor(mouseIsDragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
      return;
    case kToolInactive:
      return;
    case kToolCrop:
      break;
    default:
      // Droppers, the straighten line and the zoom tools aim at a point.
      setCursor(Qt::CrossCursor);
      return;
  }
  const CropRect& box = crop_.cropRect();
  const CropBoxEditor::Point p = upward(at);
  const double x = box.x * scale_, y = box.y * scale_, w = box.width * scale_, h = box.height * scale_;
  // A band of 3.5 points to either side of the box's edge belongs to the knobs. Horizontally, a
  // box with x 100 and width 200 at scale 0.5 spans 50 to 150 in the view: beyond 46.5 to 153.5
  // the cross shows, within 53.5 to 146.5 the move cursor, and between them the knob decides.
  const double reach = 3.5;
  const auto inside = [&p](double bx, double by, double bw, double bh) {
    // A box narrower than 7 points has a negative inner width; the size check then leaves it
    // without a move zone.
    return bw > 0 && bh > 0 && p.x >= bx && p.x < bx + bw && p.y >= by && p.y < by + bh;
  };
  if (box.empty() || !inside(x - reach, y - reach, w + 2 * reach, h + 2 * reach)) {
    setCursor(Qt::CrossCursor);
  } else if (inside(x + reach, y + reach, w - 2 * reach, h - 2 * reach)) {
    setCursor(Qt::SizeAllCursor);
  } else {
    switch (crop_.cropKnobUnderPoint(p)) {
      case kKnobBottom:
      case kKnobTop:
        setCursor(Qt::SizeVerCursor);
        break;
      case kKnobLeft:
      case kKnobRight:
        setCursor(Qt::SizeHorCursor);
        break;
      case kKnobBottomLeft:
      case kKnobTopRight:
        setCursor(Qt::SizeBDiagCursor);
        break;
      case kKnobBottomRight:
      case kKnobTopLeft:
        setCursor(Qt::SizeFDiagCursor);
        break;
      default:
        break;
    }
  }
}

void QVImageView::enterEvent(QEnterEvent* event) {
  // Focus on entry lets the space, Alt and zoom keys work without a click first.
  setFocus(Qt::MouseFocusReason);
  updateCursor(event->position());
}

void QVImageView::leaveEvent(QEvent*) {
  // Cleared so that frameShown doesn't fill the readouts again.
  pointer_.reset();
  if (window_.readout) window_.readout(emptyReadouts());
  // During a drag the tool and cursor are kept, since the drag may go on outside the view.
  if (mouseIsDragging_) return;
  tools_.dropZoomTool();
  setCursor(Qt::ArrowCursor);
}

void QVImageView::mousePressEvent(QMouseEvent* event) {
  pointer_ = event->position();
  if (event->button() != Qt::LeftButton) return;
  mouseIsDragging_ = true;
  lastDragPosition_ = event->position();
  const int32_t tool = tools_.toolCursor();
  const CropBoxEditor::Point p = upward(event->position());
  if (tool == kToolHand) {
    updateCursor(event->position());
  } else if (isDropperTool(tool)) {
    if (!frames_.current().full) return;
    if (const auto at = dropperPoint(p.x, p.y, mapping()); at && toolLinks_.dropperClick) {
      // Alt asks the curve droppers for all channels.
      const bool singleChannel = !(event->modifiers() & Qt::AltModifier);
      toolLinks_.dropperClick(tool, at->x, at->y, singleChannel);
    }
  } else if (tool == kToolCrop) {
    crop_.mouseDown(p);
  } else if (tool == kToolStraighten) {
    straightenStart_ = event->position();
  } else if (tool == kToolZoomIn || tool == kToolZoomOut) {
    // The point is passed as a fraction of the view, 300 of 1200 being 0.25, so it keeps its
    // meaning when the scale changes.
    if (window_.centreOn)
      window_.centreOn(event->position().x() / width(), event->position().y() / height());
    const auto& zoom = tool == kToolZoomIn ? window_.zoomIn : window_.zoomOut;
    if (zoom) zoom();
  }
}

void QVImageView::mouseMoveEvent(QMouseEvent* event) {
  pointer_ = event->position();
  if (!mouseIsDragging_) {
    updateReadouts(event->position());
    updateCursor(event->position());
    return;
  }
  // In a hand drag from 100 to 110, delta is 10 and scrollBy gets -10. The view then lies 10
  // further right, so the resting pointer is at 100 within it, and that becomes the last position;
  // keeping 110 would make the next move count back by 10.
  const QPointF delta = event->position() - lastDragPosition_;
  lastDragPosition_ = event->position();
  switch (tools_.toolCursor()) {
    case kToolArrow:
    case kToolHand:
      // Dragging right moves the image right.
      if (window_.scrollBy) window_.scrollBy(-int(delta.x()), -int(delta.y()));
      // The view moved under the pointer: measure the next step from where it is now.
      lastDragPosition_ -= QPointF(int(delta.x()), int(delta.y()));
      break;
    case kToolStraighten:
      drawStraightenLine_ = true;
      straightenEnd_ = event->position();
      update();
      break;
    case kToolCrop:
      crop_.mouseDragged(upward(event->position()));
      break;
    default:
      break;
  }
}

void QVImageView::mouseReleaseEvent(QMouseEvent* event) {
  // A double click's second release also lands here; mouseDoubleClickEvent doesn't set the flag,
  // so that release is ignored.
  if (event->button() != Qt::LeftButton || !mouseIsDragging_) return;
  mouseIsDragging_ = false;
  switch (tools_.toolCursor()) {
    case kToolHand:
      updateCursor(event->position());
      break;
    case kToolCrop:
      crop_.mouseUp(upward(event->position()));
      break;
    case kToolStraighten: {
      drawStraightenLine_ = false;
      update();
      const CropBoxEditor::Point from = upward(straightenStart_), to = upward(straightenEnd_);
      if (const auto degrees = straightenAngle(from.x, from.y, to.x, to.y);
          degrees && toolLinks_.offsetRotationBy)
        toolLinks_.offsetRotationBy(*degrees);
      break;
    }
    default:
      break;
  }
}

void QVImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Zooms only with no modifier key at all.
  if (event->modifiers() != Qt::NoModifier || !window_.actualSize) return;
  // At 100 % the callback is called again and the view returns to the scroll position saved by the
  // double click that last zoomed from another scale.
  if (scale_ == 1.0f) {
    window_.actualSize();
    if (window_.scrollTo) window_.scrollTo(lastDoubleClickOrigin_);
    return;
  }
  if (window_.scrollPosition) lastDoubleClickOrigin_ = window_.scrollPosition();
  // Taken before actualSize, because width() and height() change with the scale. A click at 300 in
  // a view 600 wide gives 0.5, still the same picture point once the view is 2400 wide.
  const double fx = event->position().x() / width(), fy = event->position().y() / height();
  window_.actualSize();
  if (window_.centreOn) window_.centreOn(fx, fy);
}

void QVImageView::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Equal:
      if (window_.zoomIn) window_.zoomIn();
      return;
    case Qt::Key_Minus:
      if (window_.zoomOut) window_.zoomOut();
      return;
    case Qt::Key_Space:
      keys_.spaceDown();
      // No mouse event comes with a key, so the pointer is looked up to show the tool's cursor at
      // once.
      updateCursor(mapFromGlobal(QCursor::pos()));
      return;
    case Qt::Key_Alt:
    case Qt::Key_Control:
      if (underMouse() && keys_.flagsChanged(alt, control))
        updateCursor(mapFromGlobal(QCursor::pos()));
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void QVImageView::keyReleaseEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  // A held space key can send repeated release events; acting on them would tell keys_ that the
  // key is up while it is still held.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    keys_.spaceUp();
    updateCursor(mapFromGlobal(QCursor::pos()));
  } else if ((event->key() == Qt::Key_Alt || event->key() == Qt::Key_Control) && underMouse() &&
             keys_.flagsChanged(alt, control)) {
    updateCursor(mapFromGlobal(QCursor::pos()));
  }
  QWidget::keyReleaseEvent(event);
}

bool QVImageView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      const auto* touch = static_cast<QTouchEvent*>(event);
      // A touch screen's fingers work as the mouse.
      if (touch->pointingDevice()->type() != QInputDevice::DeviceType::TouchPad) break;
      if (event->type() == QEvent::TouchCancel) {
        twoFingerDoubleTapIsPossible_ = false;
      } else if (touch->touchPointStates() & QEventPoint::Pressed) {
        touchesBegan(*touch);
      } else if (touch->touchPointStates() & QEventPoint::Updated) {
        // Fingers that move are scrolling or pinching, so they don't count as the first tap.
        twoFingerDoubleTapIsPossible_ = false;
      }
      // Accepting the touch matters: Qt sends no updates for a sequence whose begin was refused.
      return true;
    }
    default:
      break;
  }
  if (event->type() == QEvent::NativeGesture) {
    twoFingerDoubleTapIsPossible_ = false;
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      if (const auto wanted = pinchScale(gesture->value(), scale_); wanted && window_.scaleTo)
        window_.scaleTo(*wanted);
      return true;
    }
  }
  return QWidget::event(event);
}

// Two fingers down twice within the double-click time toggle 100 %.
void QVImageView::touchesBegan(const QTouchEvent& touch) {
  // Fingers may land one after another, so those still down are counted, not just the newly
  // pressed; one or three do nothing.
  const auto down =
      std::count_if(touch.points().begin(), touch.points().end(),
                    [](const QEventPoint& p) { return p.state() != QEventPoint::Released; });
  if (down != 2) return;
  if (twoFingerDoubleTapIsPossible_) {
    twoFingerDoubleTapIsPossible_ = false;
    doubleTapTimer_.stop();
    if (window_.actualSize) window_.actualSize();
    return;
  }
  twoFingerDoubleTapIsPossible_ = true;
  doubleTapTimer_.start(QApplication::doubleClickInterval());
}

// Stores the sizes and refreshes the crop geometry but leaves the widget's size alone; setScale or
// a turn applies it through updateFrameSize.
void QVImageView::setupNewImage(QVSize fullSize,
                                const image_view_geometry::Orientation& orientation) {
  full_ = fullSize;
  orientation_ = orientation;
  rotated_ = document_metadata::rotatedSize(fullSize, orientation.rotationDegrees);
  updateCropGeometry();
}

bool QVImageView::setupImageOrientation(const image_view_geometry::Orientation& orientation) {
  const bool turned = orientation.rotationDegrees != orientation_.rotationDegrees;
  const bool mirrored = orientation.flipHorizontal != orientation_.flipHorizontal ||
                        orientation.flipVertical != orientation_.flipVertical;
  if (turned || mirrored) {
    orientation_ = orientation;
    // A detail rendered for the former orientation would be drawn over the wrong part.
    frames_.dropVisible();
  }
  // A mirror keeps the outer size, so only a turn needs a new rotated size and frame.
  if (turned) {
    rotated_ = document_metadata::rotatedSize(full_, orientation.rotationDegrees);
    updateFrameSize();
  }
  update();
  return turned || mirrored;
}

void QVImageView::setNearestNeighbourScaling(bool nearest) {
  if (nearest == nearestNeighbourScaling_) return;
  nearestNeighbourScaling_ = nearest;
  update();
}

void QVImageView::setScale(float scale) {
  // A real change drops the detail and raises scaleChanged_, which makes paintEvent hold back a
  // late one. With an equal scale the frame size is still renewed, as the picture's size may have
  // changed through setupNewImage.
  if (scale != scale_) {
    frames_.dropVisible();
    scaleChanged_ = true;
  }
  scale_ = scale;
  updateFrameSize();
  update();
}

void QVImageView::updateFrameSize() {
  const QVSize size = image_view_geometry::frameSize(rotated_, scale_, devicePixelRatioF());
  setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
  updateCropGeometry();
}

// Flips the exposed rectangle to count from the bottom: with height 1000, a part at y 200 that is
// 300 high gets y 500. paintEvent compares the result with a frame's target.
ViewRect QVImageView::visibleRect() const {
  const QRect visible = visibleRegion().boundingRect();
  return {double(visible.x()), double(height() - visible.y() - visible.height()),
          double(visible.width()), double(visible.height())};
}

void QVImageView::setGridOptions(const GridOptions& grid) {
  grid_ = grid;
  update();
}

void QVImageView::setWarningColors(const ClippingWarningColors& colors) {
  warningColors_ = colors;
  update();
}

void QVImageView::toggleAlignmentGrid() {
  showGridLines_ = !showGridLines_;
  update();
}

void QVImageView::paintMasks(QPainter& painter, const ClippingWarningMasks& masks,
                             const QImage& under, const QRectF& target) {
  // Masks of another size than the image under them can't be matched pixel by pixel and are
  // skipped.
  if (masks.width != uint64_t(under.width()) || masks.height != uint64_t(under.height())) return;
  const std::pair<const WarningMask*, const OverlayColor*> order[] = {
      {&masks.shadow, &warningColors_.shadow},
      {&masks.highlight, &warningColors_.highlight},
      {&masks.saturation, &warningColors_.saturation}};
  painter.save();
  // Smoothing would blend marked pixels with clear neighbours. The save and restore around it give
  // paintEvent its own hints back.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& [mask, colour] : order)
    if (*mask) painter.drawImage(target, colouredMask(**mask, masks.width, masks.height, toQt(*colour)));
  painter.restore();
}

void QVImageView::paintGrid(QPainter& painter) {
  const double w = width(), h = height();
  const GridLines lines = gridLines(grid_, w, h, scale_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto stroke = [&](const std::vector<double>& xs, const std::vector<double>& ys, QColor c) {
    painter.setPen(QPen(c, 1.0));
    for (double x : xs) painter.drawLine(QPointF(x, 0), QPointF(x, h));
    // Positions count from the bottom; the widget's y grows downward.
    for (double y : ys) painter.drawLine(QPointF(0, h - y), QPointF(w, h - y));
  };
  QColor colour = toQt(grid_.color);
  stroke(lines.mainX, lines.mainY, colour);
  colour.setAlphaF(0.33f);
  stroke(lines.subX, lines.subY, colour);
}

void QVImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), background_);
  const ShownFrame frame = frames_.current();
  const QImage full = wrapDisplayImage(frame.full);
  if (full.isNull()) return;
  const QVSize view{double(width()), double(height())};
  const double backing = devicePixelRatioF();
  const image_view_geometry::Affine turn =
      image_view_geometry::orientationTransform(view, orientation_);
  painter.setTransform(QTransform(turn.m11, turn.m12, turn.m21, turn.m22, turn.dx, turn.dy));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !nearestNeighbourScaling_);
  const QImage visible = wrapDisplayImage(frame.visible);
  // The target is compared exactly, so a scroll by a single point makes the detail no longer fit;
  // the full preview is then drawn beneath it for the newly exposed part.
  const bool detailFits = frame.target == visibleRect();
  const QRectF whole = toQt(image_view_geometry::wholePreviewRect(view, full_, scale_, backing));
  // A detail made for exactly what is visible covers it alone.
  if (visible.isNull() || !detailFits) painter.drawImage(whole, full);
  if (visible.isNull()) {
    paintMasks(painter, frame.masks, full, whole);
  } else if (!scaleChanged_ || detailFits) {
    // After a zoom, a detail rendered for the former view may still arrive; it is not drawn
    // until one made for the new view has been.
    scaleChanged_ = false;
    const QRectF detail = toQt(image_view_geometry::detailRect(
        view, full_, scale_, backing, {frame.offsetX, frame.offsetY},
        {double(visible.width()), double(visible.height())}));
    painter.drawImage(detail, visible);
    paintMasks(painter, frame.masks, visible, detail);
  }
  // The grid, crop box and line are laid out in view coordinates and must not be turned with the
  // image.
  painter.resetTransform();
  if (showGridLines_) paintGrid(painter);
  if (!crop_.cropRect().empty()) paintCropBox(painter);
  if (drawStraightenLine_) paintStraightenLine(painter);
}

void QVImageView::paintCropBox(QPainter& painter) {
  const CropRect& box = crop_.cropRect();
  const double W = width(), H = height();
  // The box scaled, grown by a point on each side and snapped to whole points (y upward).
  const double x0 = std::trunc(scale_ * box.x - 1), y0 = std::trunc(scale_ * box.y - 1);
  // The part cut off x0 is given back to the width. For x 101 and width 200 at scale 0.5, 49.5
  // becomes 49 and the width 100 + 1 + 0.5 + 0.5 = 102, so the outline ends at 151, just past the
  // box's 150.5.
  const double w = std::trunc(scale_ * box.width + 1 + ((scale_ * box.x - 1) - x0) + 0.5);
  const double h = std::trunc(scale_ * box.height + 1 + ((scale_ * box.y - 1) - y0) + 0.5);
  const auto flipped = [H](double x, double y, double rw, double rh) {
    return QRectF(x, H - y - rh, rw, rh);
  };
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath dimmed;
  // The strips overlap at the corners. Winding fill keeps those corners filled, where odd-even
  // would clear them, and a single fill of the joined path dims them once.
  dimmed.setFillRule(Qt::WindingFill);
  const QRectF parts[] = {flipped(0, y0 + h, W, H - y0 - h), flipped(0, 0, x0, H),
                          flipped(x0 + w, 0, W - x0 - w, H), flipped(0, 0, W, y0)};
  // A box at the picture's left edge gives x0 = -1 and a strip of negative width, which is left
  // out.
  for (const QRectF& part : parts)
    if (part.width() > 0 && part.height() > 0) dimmed.addRect(part);
  QColor dim = background_;
  dim.setAlphaF(0.85f);
  painter.fillPath(dimmed, dim);
  const QRectF outline = flipped(x0, y0, w, h);
  painter.setPen(QPen(Qt::black, 1.0));
  painter.drawRect(outline);
  if (tools_.toolCursor() != kToolCrop || crop_.knobsHidden()) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath knobs;
  // The knob radius equals the reach in updateCursor, so the drawn knobs and the cursor zones
  // match.
  for (const QPointF& corner : {outline.bottomLeft(), outline.bottomRight(), outline.topLeft(),
                                outline.topRight()})
    knobs.addEllipse(corner, 3.5, 3.5);
  painter.fillPath(knobs, QColor::fromRgbF(0.33f, 0.33f, 0.33f, 0.8f));
  painter.strokePath(knobs, QPen(Qt::white, 1.0));
}

void QVImageView::paintStraightenLine(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QLineF line(straightenStart_, straightenEnd_);
  // Black and white dashes alternate, so the line shows on any image.
  for (const auto& [colour, offset] : {std::pair{QColor(0, 0, 0, 204), 0.0},
                                       std::pair{QColor(255, 255, 255, 204), 8.0}}) {
    QPen pen(colour, 1.0);
    // With a pen one point wide the pattern is 8 on, 8 off. The offset of 8 starts the white pen
    // in its gap, so its dashes fall into the black one's gaps.
    pen.setDashPattern({8, 8});
    pen.setDashOffset(offset);
    painter.setPen(pen);
    painter.drawLine(line);
  }
}
