#pragma once

#include <QImage>
#include <QWidget>

#include "app/imagewindow/thumb_image_layout.h"

// A view that shows one thumbnail fitted into it, turned by its EXIF orientation and cut to the
// shape of the full image it stands for; the placeholder image, in its palette's greys, while it
// has none.
class QVThumbImageView : public QWidget {
 public:
  explicit QVThumbImageView(QWidget* parent = nullptr);

  // A null image shows the placeholder. The same image, turn and shape again change nothing.
  void setImage(const QImage& image, int32_t orientation, float mainImageAspectRatio);
  void setImageToGeneric();
  void updateMyself() { update(); }

  const thumb_image_layout::State& state() const { return state_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  bool showsPlaceholder_ = false;
  thumb_image_layout::State state_;
};
