#pragma once

#include <QColor>
#include <QWidget>

#include "app/frame_store.h"
#include "export/export_formats.h"

// The preview: the whole preview scaled to the view's size, with the sharper render of the
// visible part drawn over it where the processor made one for the current view.
class QVImageView : public QWidget {
 public:
  // `background` shows where no frame is drawn.
  QVImageView(FrameStore& frames, QColor background, QWidget* parent);

  // A new image: its size turned as shown; the scale is applied by setScale.
  void setupNewImage(QVSize rotatedSize);
  void setScale(float scale);
  float scale() const { return scale_; }
  QVSize rotatedImageSize() const { return rotated_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FrameStore& frames_;
  QColor background_;
  QVSize rotated_;
  float scale_ = 1.0f;
};
