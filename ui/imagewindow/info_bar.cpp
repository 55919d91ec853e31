#include "ui/imagewindow/info_bar.h"

#include <QPainter>

#include "ui/imagewindow/flat_band.h"

namespace {

constexpr FlatBandGreys kLightInfoBar{0.955f, {0.89f, 0.955f, 0.955f}};
constexpr FlatBandGreys kDarkInfoBar{0.12f, {0.06f, 0.06f, 0.12f}};

}  // namespace

QVPreviewBottomInfoView::QVPreviewBottomInfoView(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVPreviewBottomInfoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFlatBand(painter, rect(), darkAppearance(palette()) ? kDarkInfoBar : kLightInfoBar);
}
