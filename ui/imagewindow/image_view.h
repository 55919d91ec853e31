#pragma once

#include <QColor>
#include <QWidget>

#include "app/frame_store.h"
#include "app/image_view_geometry.h"
#include "export/export_formats.h"

// The preview: the whole preview at the view's scale, with the sharper render of the visible
// part drawn over it where the processor made one for the current view, both turned and
// mirrored as the image is shown.
class QVImageView : public QWidget {
 public:
  // `background` shows where no frame is drawn.
  QVImageView(FrameStore& frames, QColor background, QWidget* parent);

  // A new image: `fullSize` pixels unrotated, shown as `orientation` says; the scale is
  // applied by setScale.
  void setupNewImage(QVSize fullSize, const image_view_geometry::Orientation& orientation);
  void setScale(float scale);
  float scale() const { return scale_; }
  QVSize fullImageSize() const { return full_; }
  QVSize rotatedImageSize() const { return rotated_; }
  const image_view_geometry::Orientation& orientation() const { return orientation_; }
  // The visible part of the view, y upward from its bottom as the processor measures.
  ViewRect visibleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FrameStore& frames_;
  QColor background_;
  QVSize full_;
  QVSize rotated_;
  image_view_geometry::Orientation orientation_;
  float scale_ = 1.0f;
  bool scaleChanged_ = false;
};
