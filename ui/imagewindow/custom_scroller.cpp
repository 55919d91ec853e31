/*
 * Draws a scroll bar as a single rounded knob and works out where that knob lies. Each bar owns a
 * proxy style that supplies the knob's place along the bar, and both Qt's own scroll bar handling
 * and knobRect() ask that style, so the painted knob and the one the mouse drags stay in step.
 * Entering or leaving the bar starts an animation whose steps set the fade level and request a
 * repaint. paintEvent() then fills the knob's rectangle with a colour made from the fade level and
 * the background's brightness.
 */
#include "ui/imagewindow/custom_scroller.h"

#include <algorithm>

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

constexpr int kScrollerExtent = 15;
constexpr int kMinKnobLength = 20;
constexpr int kFadeMilliseconds = 150;
constexpr double kRestAlpha = 0.1, kHoverAlphaGain = 0.3;

// Where the knob sits across the bar and how much thinner than the bar it is.
struct KnobInset {
  double inset, delta;
};
// The inset shifts the knob's near edge and the negative delta is added to the bar's thickness. On
// a bar 15 pixels thick the preview's knob spans 7 to 12 and the strip's 4 to 11.
constexpr KnobInset kPreviewKnob{7, -10};
constexpr KnobInset kThumbnailsKnob{4, -8};

// Lays the bar out without arrows: the knob runs along the whole bar.
class ArrowlessScrollerStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return kScrollerExtent;
    if (metric == PM_ScrollBarSliderMin) return kMinKnobLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // The cast gives null for an option of another type, so anything but a scroll bar keeps the
    // base style's layout.
    if (control != CC_ScrollBar || !bar)
      return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    const int range = bar->maximum - bar->minimum;
    int knob = length;
    // With nothing to scroll the knob keeps the full length.
    if (range > 0) {
      // The knob's share of the bar is the page's share of the whole content: a page of 100 with a
      // range of 300 on a 200-pixel bar gives 50. The result is raised to the minimum length, and
      // std::min keeps the clamp's bounds in order on a bar shorter than that minimum.
      const double share = double(bar->pageStep) / (range + bar->pageStep);
      knob = std::clamp(static_cast<int>(length * share), std::min(kMinKnobLength, length), length);
    }
    // The knob can travel only over the length it leaves free, so at the maximum its far end meets
    // the end of the bar.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - knob, bar->upsideDown);
    const auto along = [&](int from, int size) {
      return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                        : QRect(r.x(), r.y() + from, r.width(), size);
    };
    // The page areas and the knob tile the bar without gaps. The arrow buttons fall to the default
    // and get an empty rectangle, so they take no room.
    switch (part) {
      case SC_ScrollBarSlider:
        return along(start, knob);
      case SC_ScrollBarSubPage:
        return along(0, start);
      case SC_ScrollBarAddPage:
        return along(start + knob, length - start - knob);
      case SC_ScrollBarGroove:
        return r;
      default:
        return QRect();
    }
  }
};

}  // namespace

QVCustomScroller::QVCustomScroller(Qt::Orientation orientation, Kind kind,
                                   std::function<double()> backgroundBrightness, QWidget* parent)
    : QScrollBar(orientation, parent),
      kind_(kind),
      backgroundBrightness_(std::move(backgroundBrightness)) {
  // setStyle() does not take ownership, so the style is made a child of the bar and is deleted
  // with it.
  auto* style = new ArrowlessScrollerStyle;
  style->setParent(this);
  setStyle(style);
  setAttribute(Qt::WA_Hover);
  fadeAnimation_.setDuration(kFadeMilliseconds);
  fadeAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
  QObject::connect(&fadeAnimation_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) {
                     fadeLevel_ = value.toDouble();
                     update();
                   });
}

void QVCustomScroller::fade(bool in) {
  fadeAnimation_.stop();
  // Each fade starts from its own end, even when it interrupts the other.
  fadeAnimation_.setStartValue(in ? 0.0 : 1.0);
  fadeAnimation_.setEndValue(in ? 1.0 : 0.0);
  fadeAnimation_.start();
}

void QVCustomScroller::enterEvent(QEnterEvent* event) {
  fade(true);
  QScrollBar::enterEvent(event);
}

void QVCustomScroller::leaveEvent(QEvent* event) {
  fade(false);
  QScrollBar::leaveEvent(event);
}

QRectF QVCustomScroller::knobRect() const {
  if (minimum() >= maximum()) return {};
  QStyleOptionSlider option;
  initStyleOption(&option);
  QRectF knob =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  // The style's knob spans the bar's full thickness and stays that way for the mouse; only the
  // rectangle returned here is narrowed.
  const KnobInset across = kind_ == Kind::Preview ? kPreviewKnob : kThumbnailsKnob;
  if (orientation() == Qt::Horizontal)
    knob = QRectF(knob.x(), knob.y() + across.inset, knob.width(), knob.height() + across.delta);
  else
    knob = QRectF(knob.x() + across.inset, knob.y(), knob.width() + across.delta, knob.height());
  // A bar no thicker than the delta takes away would give a zero or negative size, which becomes
  // an empty rectangle that paintEvent() skips.
  return knob.width() > 0 && knob.height() > 0 ? knob : QRectF();
}

// The knob is black on a background brighter than 0.5 and white otherwise, also when no brightness
// function was given. Its alpha runs from 0.1 at fade level 0 to 0.4 at level 1.
QColor QVCustomScroller::knobColour() const {
  const double brightness = backgroundBrightness_ ? backgroundBrightness_() : 0;
  const float white = brightness > 0.5 ? 0.0f : 1.0f;
  return QColor::fromRgbF(white, white, white,
                          static_cast<float>(kRestAlpha + kHoverAlphaGain * fadeLevel_));
}

// The base class's painting is not called, so no groove or arrows appear behind the knob.
void QVCustomScroller::paintEvent(QPaintEvent*) {
  const QRectF knob = knobRect();
  if (knob.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(knobColour());
  const double radius = std::min(knob.width(), knob.height()) / 2;
  painter.drawRoundedRect(knob, radius, radius);
}
