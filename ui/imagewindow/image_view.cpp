#include "ui/imagewindow/image_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/document_metadata.h"
#include "ui/imagewindow/display_image.h"

namespace {

QRectF toQt(const ViewRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

QVImageView::QVImageView(FrameStore& frames, QColor background, QWidget* parent)
    : QWidget(parent), frames_(frames), background_(background) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVImageView::setupNewImage(QVSize fullSize,
                                const image_view_geometry::Orientation& orientation) {
  full_ = fullSize;
  orientation_ = orientation;
  rotated_ = document_metadata::rotatedSize(fullSize, orientation.rotationDegrees);
}

void QVImageView::setScale(float scale) {
  if (scale != scale_) {
    frames_.dropVisible();
    scaleChanged_ = true;
  }
  scale_ = scale;
  const QVSize size = image_view_geometry::frameSize(rotated_, scale_, devicePixelRatioF());
  setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
  update();
}

ViewRect QVImageView::visibleRect() const {
  const QRect visible = visibleRegion().boundingRect();
  return {double(visible.x()), double(height() - visible.y() - visible.height()),
          double(visible.width()), double(visible.height())};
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
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage visible = wrapDisplayImage(frame.visible);
  const bool detailFits = frame.target == visibleRect();
  // A detail made for exactly what is visible covers it alone.
  if (visible.isNull() || !detailFits)
    painter.drawImage(toQt(image_view_geometry::wholePreviewRect(view, full_, scale_, backing)),
                      full);
  // After a zoom, a detail rendered for the former view may still arrive; it is not drawn
  // until one made for the new view has been.
  if (visible.isNull() || (scaleChanged_ && !detailFits)) return;
  scaleChanged_ = false;
  const ViewRect detail =
      image_view_geometry::detailRect(view, full_, scale_, backing, {frame.offsetX, frame.offsetY},
                                      {double(visible.width()), double(visible.height())});
  painter.drawImage(toQt(detail), visible);
}
