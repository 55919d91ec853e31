#pragma once

#include <functional>

#include <QScrollBar>
#include <QVariantAnimation>

// A scroll bar without arrows or slot: only a thin rounded knob, faint at rest and fading in
// while the pointer is over the bar. Its colour contrasts with the grey behind it.
class QVCustomScroller : public QScrollBar {
 public:
  // The preview's bars and the strip's differ in where the knob sits and how thick it is.
  enum class Kind { Preview, Thumbnails };
  // `backgroundBrightness` (0 black to 1 white) is asked at each paint.
  QVCustomScroller(Qt::Orientation orientation, Kind kind,
                   std::function<double()> backgroundBrightness, QWidget* parent);

  double fadeLevel() const { return fadeLevel_; }
  // The knob as it is painted; empty when there is none.
  QRectF knobRect() const;
  QColor knobColour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void fade(bool in);

  Kind kind_;
  std::function<double()> backgroundBrightness_;
  double fadeLevel_ = 0;
  QVariantAnimation fadeAnimation_;
};
