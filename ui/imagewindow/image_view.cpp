#include "ui/imagewindow/image_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/image_view_geometry.h"
#include "ui/imagewindow/display_image.h"

QVImageView::QVImageView(FrameStore& frames, QColor background, QWidget* parent)
    : QWidget(parent), frames_(frames), background_(background) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVImageView::setupNewImage(QVSize rotatedSize) { rotated_ = rotatedSize; }

void QVImageView::setScale(float scale) {
  if (scale != scale_) frames_.dropVisible();
  scale_ = scale;
  const QVSize size = image_view_geometry::frameSize(rotated_, scale_, devicePixelRatioF());
  setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
  update();
}

void QVImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), background_);
  const ShownFrame frame = frames_.current();
  const QImage full = wrapDisplayImage(frame.full);
  if (full.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), full);
  const QImage visible = wrapDisplayImage(frame.visible);
  if (visible.isNull()) return;
  // The target rectangle counts y upward from the view's bottom.
  const QRectF target(frame.target.x, height() - frame.target.y - frame.target.height,
                      frame.target.width, frame.target.height);
  painter.drawImage(target, visible);
}
