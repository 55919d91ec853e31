/*
 * An icon engine that calls the given drawing afresh for each paint instead of keeping a bitmap.
 * paint() renders into a transparent image at the device's resolution and copies it to the
 * painter; pixmap() goes the same way. Colour and scale are settled there, so the drawing sees a
 * square of `side_` units and one ink.
 */
#include "ui/imagewindow/inked_icon.h"

#include <utility>

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace {

class InkedIconEngine : public QIconEngine {
 public:
  InkedIconEngine(InkedDrawing draw, int side, const QWidget* shownBy, QPalette::ColorRole ink)
      : draw_(std::move(draw)), side_(side), shownBy_(shownBy), ink_(ink) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    if (rect.isEmpty()) return;
    // Drawn at the size asked for rather than scaled from one bitmap, so that thin strokes
    // keep their ink at the toolbar's small size.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 20 by 20 rect at ratio 2 gets 40 by 40 pixels; with the ratio set on the image, the
    // painter below still works in points.
    QImage image(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
      // The block ends this painter before the image is drawn.
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      // A side of 32 drawn into 20 points scales by 0.625.
      p.scale(qreal(rect.width()) / side_, qreal(rect.height()) / side_);
      draw_(p, inkFor(mode));
    }
    painter->drawImage(rect, image);
  }

  // The base class paints on a pixmap it leaves unfilled.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap drawn(size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    paint(&painter, QRect(QPoint(), size), mode, state);
    return drawn;
  }

  QIconEngine* clone() const override { return new InkedIconEngine(*this); }

 private:
  QColor inkFor(QIcon::Mode mode) const {
    const QPalette palette = shownBy_ ? shownBy_->palette() : QApplication::palette();
    switch (mode) {
      case QIcon::Disabled:
        return palette.color(QPalette::Disabled, ink_);
      case QIcon::Selected:
        return palette.color(QPalette::HighlightedText);
      case QIcon::Normal:
      case QIcon::Active:
        break;
    }
    return palette.color(ink_);
  }

  InkedDrawing draw_;
  int side_;
  QPointer<const QWidget> shownBy_;
  QPalette::ColorRole ink_;
};

}  // namespace

QIcon inkedIcon(InkedDrawing draw, int side, const QWidget& shownBy, QPalette::ColorRole ink) {
  // The icon takes ownership of the engine.
  return QIcon(new InkedIconEngine(std::move(draw), side, &shownBy, ink));
}
