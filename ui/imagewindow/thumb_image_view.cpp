/*
 * Keeps one image and the layout state that belongs to it, and draws them by the plan
 * thumb_image_layout computes for the widget's current size. setImage and setImageToGeneric
 * replace image and state together and then ask for a repaint, so paintEvent can rely on the two
 * matching.
 */
#include "ui/imagewindow/thumb_image_view.h"

#include <QEvent>
#include <QPainter>

#include "ui/imagewindow/named_images.h"

QVThumbImageView::QVThumbImageView(QWidget* parent) : QWidget(parent) {}

void QVThumbImageView::setImage(const QImage& image, int32_t orientation,
                                float mainImageAspectRatio) {
  // Equal cache keys mean the same pixel data, so a repeated call costs no layout or repaint. A
  // null image never takes this exit.
  if (!image_.isNull() && !image.isNull() && image.cacheKey() == image_.cacheKey() &&
      orientation == state_.imageOrientation && mainImageAspectRatio == state_.mainImageAspectRatio)
    return;
  image_ = QImage();
  state_.imageSize = {};
  if (image.isNull()) {
    setImageToGeneric();
    return;
  }
  image_ = image;
  showsPlaceholder_ = false;
  thumb_image_layout::setImage(state_, {double(image.width()), double(image.height())}, orientation,
                               mainImageAspectRatio);
  update();
}

void QVThumbImageView::setImageToGeneric() {
  image_ = missingThumbnail(palette());
  showsPlaceholder_ = true;
  thumb_image_layout::setImageToGeneric(state_, {double(image_.width()), double(image_.height())});
  update();
}

void QVThumbImageView::changeEvent(QEvent* event) {
  // The placeholder is made from the palette, so a palette change needs a new one; a real
  // thumbnail is left alone.
  if (event->type() == QEvent::PaletteChange && showsPlaceholder_) setImageToGeneric();
  QWidget::changeEvent(event);
}

void QVThumbImageView::paintEvent(QPaintEvent*) {
  // A view that was never given an image gets its placeholder here, and the update this requests
  // draws it.
  if (image_.isNull()) {
    setImageToGeneric();
    return;
  }
  const auto plan = thumb_image_layout::drawing(state_, {double(width()), double(height())});
  if (!plan) return;
  QPainter painter(this);
  const auto& t = plan->turn;
  painter.setTransform(QTransform(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy));
  // The cut follows the turn: it is along the thumbnail's own sides.
  if (plan->clip)
    painter.setClipRect(
        QRectF(plan->clip->x, plan->clip->y, plan->clip->width, plan->clip->height));
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(plan->frame.x, plan->frame.y, plan->frame.width, plan->frame.height),
                    image_);
}
