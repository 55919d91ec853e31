/*
 * Paints a bar's flat background, thin grey lines over a grey fill, and tells from the palette's
 * window colour whether the appearance is dark.
 */
#include "ui/imagewindow/flat_band.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QRect>

namespace {

QColor grey(float level) { return QColor::fromRgbF(level, level, level); }

}  // namespace

bool darkAppearance(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < 0.5;
}

void paintFlatBand(QPainter& painter, const QRect& band, const FlatBandGreys& greys) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(band, grey(greys.fill));
  for (size_t i = 0; i < greys.lines.size(); ++i) {
    const int y = band.top() + int(i);
    painter.setPen(grey(greys.lines[i]));
    // right() is the band's last column, so the line stays inside.
    painter.drawLine(band.left(), y, band.right(), y);
  }
}
