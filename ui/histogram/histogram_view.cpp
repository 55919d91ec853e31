#include "ui/histogram/histogram_view.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "ui/histogram/histogram_panel_window.h"

namespace {

struct Stroke {
  int index;
  QColor colour;
};

// The channels' bars, each standing at least 3 : 1 apart from the view's fill alone and
// overlaid: a darker green over the light fill, lighter tints of each hue over the dark one.
struct ChannelInks {
  QColor red, green, blue;
};
const ChannelInks kLightInks{QColor::fromRgbF(0.85f, 0, 0), QColor::fromRgbF(0, 0.55f, 0),
                             QColor::fromRgbF(0, 0, 0.85f)};
const ChannelInks kDarkInks{QColor::fromRgbF(1, 0.55f, 0.55f),
                            QColor::fromRgbF(0.45f, 0.95f, 0.45f),
                            QColor::fromRgbF(0.65f, 0.75f, 1)};
// Overlaid, each bar lets those under it show through.
constexpr float kRedOverlaid = 0.85f, kGreenOverlaid = 0.8f, kBlueOverlaid = 0.7f,
                kLuminanceOverlaid = 0.9f;

QColor overlaid(QColor ink, float alpha) {
  ink.setAlphaF(alpha);
  return ink;
}

}  // namespace

QVHistogramView::QVHistogramView(QVHistogramController& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFixedSize(histogram_panel::viewWidth(256), kHeight);
}

void QVHistogramView::setHistogramScaleAdjust(float gain) {
  if (gain == yScaleAdjust_) return;
  yScaleAdjust_ = gain;
  update();
}

void QVHistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QRectF frame(0.5, 0.5, width() - 1, height() - 1);
  const QColor fill =
      dark ? QColor::fromRgbF(0.28f, 0.28f, 0.28f) : QColor::fromRgbF(0.98f, 0.98f, 0.98f);
  painter.fillRect(rect(), fill);
  // Halfway between the fill and the palette's text: lighter than the text, as a bar should
  // read, yet standing out from the fill in a light and in a dark appearance.
  const QColor text = palette().color(QPalette::WindowText);
  const QColor luminance =
      QColor::fromRgbF((fill.redF() + text.redF()) / 2, (fill.greenF() + text.greenF()) / 2,
                       (fill.blueF() + text.blueF()) / 2);
  const ChannelInks& inks = dark ? kDarkInks : kLightInks;
  const int type = panel_.counter().histogramType();
  std::vector<Stroke> strokes;
  if (type == kHistogramColors || type == kHistogramColorsPlusRGB) {
    strokes = {{1, overlaid(inks.red, kRedOverlaid)},
               {2, overlaid(inks.green, kGreenOverlaid)},
               {3, overlaid(inks.blue, kBlueOverlaid)}};
    if (type == kHistogramColorsPlusRGB)
      strokes.push_back({4, overlaid(luminance, kLuminanceOverlaid)});
  } else {
    QColor colour = luminance;
    if (type == kHistogramRed) colour = inks.red;
    if (type == kHistogramGreen) colour = inks.green;
    if (type == kHistogramBlue) colour = inks.blue;
    strokes = {{1, colour}};
  }
  std::vector<QVHistogram::Bins> arrays;
  size_t shared = SIZE_MAX;
  for (const Stroke& stroke : strokes) {
    int binCount = 0;
    arrays.push_back(panel_.counter().bins(stroke.index, binCount));
    shared = std::min(shared, arrays.back().size());
  }
  painter.setClipRect(frame);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The view's y grows downward; bars stand on the bottom of the frame.
  const double base = height() - 1.0;
  for (size_t s = 0; s < strokes.size(); ++s) {
    const float scale = histogram_panel::barScale(arrays[s], yScaleAdjust_);
    painter.setPen(QPen(strokes[s].colour, 1.0));
    for (size_t j = 0; j < shared; ++j) {
      const double h =
          std::min(double(arrays[s][j]) * scale, double(histogram_panel::kTallestBarPoints));
      if (h <= 0) continue;
      const double x = 1 + double(j) + 0.5;
      painter.drawLine(QPointF(x, base), QPointF(x, base - h - 0.5));
    }
  }
  painter.setClipping(false);
  painter.setPen(QPen(text, 1.0));
  painter.drawRect(frame);
}

void QVHistogramView::mouseMoveEvent(QMouseEvent* event) {
  panel_.pointerReadout(event->position().x());
}
