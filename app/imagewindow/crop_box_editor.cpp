/*
 * Turns presses, drags and releases on the preview into changes of one crop box. The press picks
 * the kind of drag, track() carries it on for drag events and the release alike, and each change
 * goes through setCropRect, which clamps and stores it. Reports to the panel are held back between
 * startCropRectManipulation and stopCropRectManipulation, so a drag gives one at most. The
 * geometry has to be set before a box is, because the image size starts at zero and would clamp
 * the box to nothing.
 */
#include "app/imagewindow/crop_box_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kKnobReach = 3.5;        // half a knob, in view points
constexpr double kCreateThreshold = 2.0;  // points the pointer moves before a box is drawn
constexpr double kHalfPixel = 0.5;

struct Box {
  double x, y, w, h;
  // A point on the left or bottom border is inside, one on the right or top border is not.
  bool contains(double px, double py) const {
    return w > 0 && h > 0 && px >= x && px < x + w && py >= y && py < y + h;
  }
};

// The rectangle shrunk to `ratio` (short side over long side) from its origin. One within half a
// pixel of the ratio is kept as it is: showing a stored box must not rewrite the settings, nor
// must the echo of a box the ratio has just shaped.
QVRect fitToRatio(const QVRect& r, float ratio) {
  // At ratio 0.5 a 300 x 100 box is too flat and its width drops to 200, while a 300 x 200 box
  // keeps its width and gets height 150. A 0 x 0 box makes the test NaN, takes the else branch and
  // stays 0 x 0.
  QVRect fitted = r;
  if (r.width >= r.height) {
    if (r.height / r.width > ratio)
      fitted.height = r.width * ratio;
    else
      fitted.width = r.height / ratio;
  } else {
    if (r.width / r.height > ratio)
      fitted.width = r.height * ratio;
    else
      fitted.height = r.width / ratio;
  }
  const bool fits = std::abs(fitted.width - r.width) < kHalfPixel &&
                    std::abs(fitted.height - r.height) < kHalfPixel;
  return fits ? r : fitted;
}

}  // namespace

void CropBoxEditor::setupCrop(bool show, int32_t constrainType, const QVRect& pixels) {
  QVRect rect = pixels;
  if (constrainType != cropConstrainType_ || constrainType == kCropConstraintCustom) {
    cropConstrainType_ = constrainType;
    constrainCropToRatio_ =
        links_.constrainCropRatioForTag ? links_.constrainCropRatioForTag(constrainType) : 0.0f;
    // Done while the rectangle is still in pixels, since the tolerance in fitToRatio is half a
    // pixel and not half a point.
    if (constrainCropToRatio_ != 0) rect = fitToRatio(rect, constrainCropToRatio_);
  }
  // Emptied only after the constraint is taken over, so a ratio chosen with the crop off already
  // holds for the next box drawn.
  if (!show) rect = {};
  const double u = backing_;
  setCropRect({rect.x / u, rect.y / u, rect.width / u, rect.height / u});
}

void CropBoxEditor::setGeometry(double rotatedWidth, double rotatedHeight, double backing,
                                float scale) {
  // The stored box is not clamped again here; new limits take effect at the next setCropRect.
  // Backing and scale fall back to 1 because later steps divide by them.
  rotatedWidth_ = rotatedWidth;
  rotatedHeight_ = rotatedHeight;
  backing_ = backing > 0 ? backing : 1;
  scale_ = scale > 0 ? scale : 1;
}

void CropBoxEditor::setCropRect(const CropRect& rect) {
  const double u = backing_;
  double x = rect.x * u, y = rect.y * u, w = rect.width * u, h = rect.height * u;
  // The size is limited first, so that shifting alone can then bring the box inside: 40 wide at x
  // = 80 in an image 100 wide moves to x = 60. std::clamp needs ordered limits, so the rotated
  // size must not be negative.
  w = std::clamp(w, 0.0, rotatedWidth_);
  h = std::clamp(h, 0.0, rotatedHeight_);
  x = x < 0 ? 0 : x + w > rotatedWidth_ ? rotatedWidth_ - w : x;
  y = y < 0 ? 0 : y + h > rotatedHeight_ ? rotatedHeight_ - h : y;
  const CropRect stored{x / u, y / u, w / u, h / u};
  // The settings panel always sends the box back: an unchanged one ends the exchange.
  if (stored == cropRect_) return;
  // Stored before the report below, so a box sent back from inside that call compares equal and
  // stops.
  cropRect_ = stored;
  if (stored.width > 0 && stored.height > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", int(stored.width * u + 0.5),
                  int(stored.height * u + 0.5));
    links_.setCroppedSizeText(text);
  }
  if (!manipulatingCropRect_) didCropChange();
  links_.redraw();
}

void CropBoxEditor::didCropChange() {
  const double u = backing_;
  links_.setCropRect({cropRect_.x * u, cropRect_.y * u, cropRect_.width * u, cropRect_.height * u});
}

void CropBoxEditor::startCropRectManipulation() {
  manipulatingCropRect_ = true;
  origCropRect_ = cropRect_;
}

void CropBoxEditor::stopCropRectManipulation() {
  if (!manipulatingCropRect_) return;
  // The flag is cleared after the report: a different box sent back from inside the call is stored
  // without causing a second report.
  if (cropRect_ != origCropRect_) didCropChange();
  manipulatingCropRect_ = false;
}

int32_t CropBoxEditor::flipCropKnob(int32_t knob, bool horizontal) {
  // Indexed by knob number. Left to right turns 1 into 3 and 4 into 5, top to bottom turns 1 into
  // 6 and 2 into 7; knobs on the mirror axis keep their number.
  static constexpr int32_t kLeftRight[] = {0, 3, 2, 1, 5, 4, 8, 7, 6};
  static constexpr int32_t kTopBottom[] = {0, 6, 7, 8, 4, 5, 1, 2, 3};
  if (knob < 0 || knob > kKnobTopRight) return kNoKnob;
  return horizontal ? kLeftRight[knob] : kTopBottom[knob];
}

int32_t CropBoxEditor::cropKnobUnderPoint(Point p) const {
  // Only the box grows with the scale; the knobs stay 7 view points across at every zoom.
  const double X = cropRect_.x * scale_, Y = cropRect_.y * scale_;
  const double W = cropRect_.width * scale_, H = cropRect_.height * scale_;
  const double r = kKnobReach, d = 2 * kKnobReach;
  // Corners before edges; edge bands are centred on the border.
  const std::pair<int32_t, Box> knobs[] = {
      {kKnobBottomLeft, {X - r, Y - r, d, d}},     {kKnobBottomRight, {X + W - r, Y - r, d, d}},
      {kKnobTopLeft, {X - r, Y + H - r, d, d}},    {kKnobTopRight, {X + W - r, Y + H - r, d, d}},
      {kKnobBottom, {X, Y - r, W, d}},             {kKnobTop, {X, Y + H - r, W, d}},
      {kKnobLeft, {X - r, Y, d, H}},               {kKnobRight, {X + W - r, Y, d, H}}};
  for (const auto& [knob, box] : knobs)
    if (box.contains(p.x, p.y)) return knob;
  return kNoKnob;
}

int32_t CropBoxEditor::resizeCropByMovingKnob(int32_t k, Point p, double r) {
  double x = cropRect_.x, y = cropRect_.y, w = cropRect_.width, h = cropRect_.height;
  // The box before this step, from which the ratio cases below take their fixed borders.
  const double X0 = x, Y0 = y, W0 = w, H0 = h;
  const double maxW = rotatedWidth_ / backing_, maxH = rotatedHeight_ / backing_;
  const double qx = std::clamp(p.x / scale_, 0.0, maxW);
  const double qy = std::clamp(p.y / scale_, 0.0, maxH);
  // Captures k by reference, so tests made after a mirroring see the new knob.
  const auto is = [&k](std::initializer_list<int32_t> knobs) {
    return std::find(knobs.begin(), knobs.end(), k) != knobs.end();
  };
  if (is({kKnobBottomLeft, kKnobLeft, kKnobTopLeft})) {
    // The right border stays put: a box at x = 10, 30 wide, with the pointer at 25 becomes x = 25,
    // w = 15.
    w = x + w - qx;
    x = qx;
  } else if (is({kKnobBottomRight, kKnobRight, kKnobTopRight})) {
    w = qx - x;
  }
  // The pointer has crossed the fixed border. With the pointer at 50 the same box has w = -10,
  // which becomes x = 40, w = 10, held by the right knob.
  if (w < 0) {
    k = flipCropKnob(k, true);
    x += w;
    w = -w;
  }
  if (is({kKnobBottomLeft, kKnobBottom, kKnobBottomRight})) {
    h = y + h - qy;
    y = qy;
  } else if (is({kKnobTopLeft, kKnobTop, kKnobTopRight})) {
    h = qy - y;
  }
  if (h < 0) {
    k = flipCropKnob(k, false);
    y += h;
    h = -h;
  }
  if (r != 0) {
    // The box keeps w = h x r with r turned so that a wide box stays wide.
    const bool edge = is({kKnobBottom, kKnobLeft, kKnobRight, kKnobTop});
    // A ratio of 0.6667 becomes 1.5 for a wide box. An edge knob judges by the shape before the
    // step, since moving one edge can change which side is longer; a corner judges by the new
    // shape.
    if (edge ? W0 > H0 : w > h) r = 1 / r;
    switch (k) {
      case kKnobBottom:
      case kKnobTop:
        w = h * r;
        // The width grows rightward from x. At the image's border it is cut to the room left, and
        // the height is worked out again from it to keep the ratio.
        if (x + w > maxW) {
          w = maxW - X0;
          h = w / r;
          y = k == kKnobTop ? Y0 : Y0 + H0 - h;
        }
        break;
      case kKnobLeft:
      case kKnobRight:
        h = w / r;
        if (y + h > maxH) {
          h = maxH - Y0;
          w = h * r;
          x = k == kKnobRight ? X0 : X0 + W0 - w;
        }
        break;
      case kKnobBottomLeft:
      case kKnobBottomRight:
        // For corners the width leads and the height follows. The box hangs from the old top
        // border; if it would pass below 0, the height takes the room there is and the width
        // follows instead.
        h = w / r;
        y = Y0 + H0 - h;
        if (y < 0) {
          y = 0;
          h = Y0 + H0;
          w = h * r;
          if (k == kKnobBottomLeft) x = X0 + W0 - w;
        }
        break;
      case kKnobTopLeft:
      case kKnobTopRight:
        y = Y0;
        h = w / r;
        if (Y0 + h > maxH) {
          h = maxH - Y0;
          w = h * r;
          if (k == kKnobTopLeft) x = X0 + W0 - w;
        }
        break;
      default:
        break;
    }
  }
  setCropRect({x, y, w, h});
  return k;
}

void CropBoxEditor::mouseDown(Point p) {
  const double X = cropRect_.x * scale_, Y = cropRect_.y * scale_;
  const double W = cropRect_.width * scale_, H = cropRect_.height * scale_;
  // The inner box begins where the knobs' reach ends. It is empty when a side is 7 view points or
  // less, so a press on such a small box takes a knob.
  const Box inner{X + kKnobReach, Y + kKnobReach, W - 2 * kKnobReach, H - 2 * kKnobReach};
  const Box outer{X - kKnobReach, Y - kKnobReach, W + 2 * kKnobReach, H + 2 * kKnobReach};
  const int32_t knob = cropKnobUnderPoint(p);
  if (inner.contains(p.x, p.y) || (outer.contains(p.x, p.y) && knob == kNoKnob)) {
    drag_ = Drag::kMove;
    prevX_ = int64_t(p.x / scale_ + 0.5);
    prevY_ = int64_t(p.y / scale_ + 0.5);
    // Nothing is recorded or hidden until the pointer has moved a whole point, so a plain click
    // leaves the box alone.
    moveStarted_ = false;
    return;
  }
  startCropRectManipulation();
  cropKnobsHidden_ = true;
  if (outer.contains(p.x, p.y)) {
    drag_ = Drag::kKnob;
    knob_ = knob;
  } else {
    drag_ = Drag::kCreateAwaitingAnchor;
  }
}

void CropBoxEditor::track(Point p) {
  switch (drag_) {
    case Drag::kCreateAwaitingAnchor:
      anchor_ = p;
      // The old box gives way to an empty one at once, so a click outside it without a drag clears
      // the crop.
      setCropRect({p.x / scale_, p.y / scale_, 0, 0});
      drag_ = Drag::kCreate;
      knob_ = kKnobTopRight;  // the corner that follows the pointer
      pastThreshold_ = false;
      return;
    case Drag::kCreate:
      // Once set this stays set, so coming back near the anchor still resizes the box.
      pastThreshold_ = pastThreshold_ || std::abs(p.x - anchor_.x) > kCreateThreshold ||
                       std::abs(p.y - anchor_.y) > kCreateThreshold;
      if (!pastThreshold_) return;
      [[fallthrough]];
    case Drag::kKnob:
      links_.scrollToVisible(std::trunc(p.x), std::trunc(p.y));
      // The returned knob is kept, because after a mirroring the pointer holds the opposite one at
      // the next event.
      knob_ = resizeCropByMovingKnob(knob_, p, constrainCropToRatio_);
      return;
    case Drag::kMove: {
      const int64_t ox = int64_t(p.x / scale_ + 0.5), oy = int64_t(p.y / scale_ + 0.5);
      if (!moveStarted_) {
        if (std::abs(ox - prevX_) < 1 && std::abs(oy - prevY_) < 1) return;
        moveStarted_ = true;
        startCropRectManipulation();
        cropKnobsHidden_ = true;
      }
      if (ox == prevX_ && oy == prevY_) return;
      // setCropRect keeps the box inside, so it slides along a border.
      setCropRect({cropRect_.x + double(ox - prevX_), cropRect_.y + double(oy - prevY_),
                   cropRect_.width, cropRect_.height});
      links_.scrollToVisible(std::trunc(double(ox) * scale_), std::trunc(double(oy) * scale_));
      // Updated even when a border stopped the box, so it follows at once when the pointer turns
      // back.
      prevX_ = ox;
      prevY_ = oy;
      return;
    }
    case Drag::kNone:
      return;
  }
}

void CropBoxEditor::mouseDragged(Point p) { track(p); }

void CropBoxEditor::mouseUp(Point p) {
  const Drag drag = drag_;
  // The release is the drag's last event; a release right after the press is the anchor.
  track(p);
  drag_ = Drag::kNone;
  // Such a click started no manipulation and hid no knobs. The test comes after track(), which may
  // have started the move on this last event.
  if (drag == Drag::kMove && !moveStarted_) return;
  finishDrag();
}

void CropBoxEditor::finishDrag() {
  stopCropRectManipulation();
  cropKnobsHidden_ = false;
  links_.redraw();
}
