#include "ui/imagewindow/info_bar.h"

#include <array>

#include <QPainter>

namespace {

// The fill, then the top line and the lines one and two points below it.
struct InfoBarGreys {
  float fill;
  std::array<float, 3> lines;
};
constexpr InfoBarGreys kLightInfoBar{0.955f, {0.89f, 0.955f, 0.955f}};
constexpr InfoBarGreys kDarkInfoBar{0.12f, {0.06f, 0.06f, 0.12f}};

QColor infoBarGrey(float level) { return QColor::fromRgbF(level, level, level); }

}  // namespace

QVPreviewBottomInfoView::QVPreviewBottomInfoView(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVPreviewBottomInfoView::paintEvent(QPaintEvent*) {
  const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
  const InfoBarGreys& greys = dark ? kDarkInfoBar : kLightInfoBar;
  QPainter painter(this);
  painter.fillRect(rect(), infoBarGrey(greys.fill));
  for (size_t i = 0; i < greys.lines.size(); ++i) {
    painter.setPen(infoBarGrey(greys.lines[i]));
    painter.drawLine(0, int(i), width(), int(i));
  }
}
