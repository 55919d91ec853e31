#pragma once

#include <array>
#include <functional>
#include <string>

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "app/imagewindow/thumb_cell_geometry.h"
#include "app/imagewindow/thumb_strip_model.h"

namespace foundation {
class UserDefaults;
}

// The label colours 1-5 the preferences hold ("ThumbLabelColor1"...), defaults where unset.
std::array<QColor, 5> thumbLabelColors(const foundation::UserDefaults& defaults);

// The thumbnail strip: one cell per open image, drawn from the strip model, in a horizontal
// scroll area. A plain click makes an image current when the button comes up; a drag scrolls
// the strip; Shift and Ctrl clicks change the selection.
class QVThumbListView : public QWidget {
 public:
  QVThumbListView(ThumbStripModel& model, QWidget* parent);

  // The colours of labels 1-5 (the preferences' or their defaults).
  void setLabelColors(const std::array<QColor, 5>& colors);
  const std::array<QColor, 5>& labelColors() const { return labelColors_; }

  // The cells changed: the strip takes their number's width at `height`, and at least
  // `minimumWidth` so that its background fills the pane.
  void layoutCells(int height, int minimumWidth);
  QRect cellRect(int64_t index) const;
  int64_t cellAt(QPoint point) const;
  // Called with the path of the image under the pointer ("" when none).
  void setHoverHandler(std::function<void(const std::string&)> handler);
  // Called after a click changed the selection.
  void setClickHandler(std::function<void()> handler);
  // Called with the pointer's movement while the strip is dragged.
  void setDragHandler(std::function<void(int dx)> handler);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void drawCell(QPainter& painter, int64_t index);
  void drawThumbnail(QPainter& painter, const QVImageDocument& document,
                     const thumb_cell_geometry::Layout& parts, const QColor& labelColour);
  // A badge image `markSize` high at the inset rectangle's top left, or top right.
  static void drawMark(QPainter& painter, const QImage& mark,
                       const thumb_cell_geometry::Layout& parts, bool right);

  ThumbStripModel& model_;
  QSize cellSize_;
  std::array<QColor, 5> labelColors_;
  QPoint pressPosition_;
  int64_t pressedCell_ = -1;
  std::function<void(const std::string&)> hover_;
  std::function<void()> clicked_;
  std::function<void(int)> dragged_;
  QPoint lastDragPosition_;
};
