/*
 * Paints the header band itself and leaves the area below it to a strip widget held in a layout.
 */
#include "ui/imagewindow/thumbnails_header.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/imagewindow/flat_band.h"

namespace {

// Only the top line differs from the fill; in the dark it is black.
constexpr FlatBandGreys kLightHeader{0.955f, {0.89f, 0.955f, 0.955f}};
constexpr FlatBandGreys kDarkHeader{0.12f, {0.0f, 0.12f, 0.12f}};

}  // namespace

QVPreviewThumbnailsBackgroundView::QVPreviewThumbnailsBackgroundView(QWidget* parent)
    : QWidget(parent) {
  // Qt does not erase the background first, and paintEvent fills only the band, so the strip has
  // to cover the rest.
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QVBoxLayout(this);
  // The top margin reserves the band's height.
  layout->setContentsMargins(0, kHeaderHeight, 0, 0);
  layout->setSpacing(0);
}

void QVPreviewThumbnailsBackgroundView::setStripArea(QWidget* strip) { layout()->addWidget(strip); }

void QVPreviewThumbnailsBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFlatBand(painter, QRect(0, 0, width(), kHeaderHeight),
                darkAppearance(palette()) ? kDarkHeader : kLightHeader);
}
