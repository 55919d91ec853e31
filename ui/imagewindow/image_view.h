#pragma once

#include <array>
#include <optional>
#include <string>

#include <QColor>
#include <QLineF>
#include <QTimer>
#include <QWidget>

#include "app/base/preview_overlays.h"
#include "app/imagewindow/crop_box_editor.h"
#include "app/imagewindow/cursor_tools.h"
#include "app/imagewindow/frame_store.h"
#include "app/imagewindow/image_view_geometry.h"
#include "app/imagewindow/pixel_readouts.h"
#include "app/imagewindow/view_point_mapping.h"
#include "export/export_formats.h"

// The preview: the whole preview at the view's scale, with the sharper render of the visible
// part drawn over it where the processor made one for the current view, both turned and
// mirrored as the image is shown.
class QTouchEvent;

class QVImageView : public QWidget {
 public:
  // The window's commands the tools use.
  struct WindowLinks {
    std::function<void()> zoomIn, zoomOut, actualSize;
    std::function<void(int dx, int dy)> scrollBy;        // scroll bars, by pixels
    std::function<void(double fx, double fy)> centreOn;  // fractions of the view, y downward
    std::function<QPoint()> scrollPosition;
    std::function<void(QPoint)> scrollTo;
    std::function<void(float)> scaleTo;
    // The pointer's position and colour for the readout fields (all empty when it leaves),
    // and which colour readouts the toolbar carries.
    std::function<void(const ReadoutTexts&)> readout;
    std::function<ReadoutItems()> readoutItems;
    std::function<int64_t()> dropperSampleSize;
    std::function<bool()> use16bitLabels;
  };
  // `background` shows where no frame is drawn; the tools reach the window and the settings
  // panel through the links.
  QVImageView(FrameStore& frames, QColor background, WindowLinks window, PreviewToolLinks tools,
              QWidget* parent);
  // The preferences' grey changed.
  void setBackground(const QColor& background);

  // A new image: `fullSize` pixels unrotated, shown as `orientation` says; the scale is
  // applied by setScale.
  void setupNewImage(QVSize fullSize, const image_view_geometry::Orientation& orientation);
  // The shown image turned or mirrored anew; a new rotation resizes the view at its scale. True
  // when anything changed (the processor is then told what the view shows).
  bool setupImageOrientation(const image_view_geometry::Orientation& orientation);
  void setScale(float scale);
  float scale() const { return scale_; }
  QVSize fullImageSize() const { return full_; }
  QVSize rotatedImageSize() const { return rotated_; }
  const image_view_geometry::Orientation& orientation() const { return orientation_; }
  // The visible part of the view, y upward from its bottom as the processor measures.
  ViewRect visibleRect() const;

  CursorToolStack& tools() { return tools_; }
  CropBoxEditor& cropEditor() { return crop_; }
  // The straighten line being drawn, in widget coordinates; empty when none.
  std::optional<QLineF> straightenLine() const;
  // The rendered colour under a widget point, averaged over the dropper's size.
  std::optional<PixelColor> getImagePixelColor(QPointF at) const;

  void setGridOptions(const GridOptions& grid);
  void setWarningColors(const ClippingWarningColors& colors);
  void toggleAlignmentGrid();
  bool showGridLines() const { return showGridLines_; }
  void setNearestNeighbourScaling(bool nearest);
  // A new frame is shown: the readouts give the colours under a pointer that stays still.
  void frameShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // A widget point as the tools measure it: y upward from the bottom.
  CropBoxEditor::Point upward(QPointF p) const { return {p.x(), height() - p.y()}; }
  ViewMapping mapping() const;
  void updateCursor(QPointF at);
  void updateReadouts(QPointF at);
  void touchesBegan(const QTouchEvent& touch);
  void updateCropGeometry();
  // Sizes the view for the rotated image at the current scale.
  void updateFrameSize();
  void paintCropBox(QPainter& painter);
  void paintStraightenLine(QPainter& painter);
  // Paints the masks made for a `pixels`-sized image into `target`.
  void paintMasks(QPainter& painter, const ClippingWarningMasks& masks, const QImage& under,
                  const QRectF& target);
  void paintGrid(QPainter& painter);

  FrameStore& frames_;
  QColor background_;
  QVSize full_;
  QVSize rotated_;
  image_view_geometry::Orientation orientation_;
  float scale_ = 1.0f;
  bool scaleChanged_ = false;
  WindowLinks window_;
  PreviewToolLinks toolLinks_;
  CursorToolStack tools_;
  ToolKeys keys_{tools_};
  CropBoxEditor crop_;
  bool mouseIsDragging_ = false;
  QPointF lastDragPosition_;
  // Where the pointer is over the view; none once it left.
  std::optional<QPointF> pointer_;
  bool drawStraightenLine_ = false;
  QPointF straightenStart_, straightenEnd_;
  QPoint lastDoubleClickOrigin_;
  bool showGridLines_ = false;
  bool nearestNeighbourScaling_ = false;
  GridOptions grid_;
  ClippingWarningColors warningColors_;
  bool twoFingerDoubleTapIsPossible_ = false;
  QTimer doubleTapTimer_;                   // ends the wait for a second two-finger tap
  ColourReadoutTransforms colourReadouts_;  // for the profile of the frame read out last
};
