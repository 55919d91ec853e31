/*
 * Maps preview positions back to the image and reads colours out of a preview buffer. dropperPoint
 * goes through convertViewPointToImagePoint, then turns the y axis over and tests the bounds.
 * imagePixelColor starts from an image point instead, finds the matching buffer cell and averages
 * a square around it. No state is kept between calls.
 */
#include "app/imagewindow/view_point_mapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/processor_services.h"

void convertViewPointToImagePoint(double& x, double& y, const ViewMapping& m) {
  const double W = m.viewWidth, H = m.viewHeight;
  const double a = m.rotationDegrees;
  double px = x, py = y;
  if (a == 0) {
    // Positions count from 0, so mirroring takes one off: 0 in a view 800 wide becomes 799.
    if (m.flipHorizontal) px = W - x - 1;
    if (m.flipVertical) py = H - y - 1;
  } else if (a == 90) {
    // A quarter turn swaps the axes: without flips, (10, 100) in a view 600 high gives px 499 and
    // py 10.
    px = m.flipVertical ? y : H - y - 1;
    py = m.flipHorizontal ? W - x - 1 : x;
  } else if (a == 180) {
    px = m.flipHorizontal ? x : W - x - 1;
    py = m.flipVertical ? y : H - y - 1;
  } else if (a == 270) {
    px = m.flipVertical ? H - y - 1 : y;
    py = m.flipHorizontal ? x : W - x - 1;
  } else {
    // A straightened image: one flip mirrors the sense of rotation.
    double angle = a;
    // The mirrored angle is kept as its equivalent a full turn away: 10 becomes 350 and -10
    // becomes -350.
    if (m.flipHorizontal != m.flipVertical) angle = angle > 0 ? std::abs(angle - 360) : -(angle + 360);
    const double SW = double(m.scale) * m.imageWidth, SH = double(m.scale) * m.imageHeight;
    const double t = -angle * std::numbers::pi / 180;
    const double cx = SW / 2, cy = SH / 2;
    const auto turned = [&](double u, double v, double& ox, double& oy) {
      ox = cx + (u - cx) * std::cos(t) - (v - cy) * std::sin(t);
      oy = cy + (u - cx) * std::sin(t) + (v - cy) * std::cos(t);
    };
    // The turned image's bounding box starts at the view's origin, so the image's own (0, 0)
    // corner lies at corner minus min.
    double minX = INFINITY, minY = INFINITY, cornerX = 0, cornerY = 0;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {SW, 0.0}, {0.0, SH}, {SW, SH}}) {
      double ox = 0, oy = 0;
      turned(u, v, ox, oy);
      minX = std::min(minX, ox);
      minY = std::min(minY, oy);
      if (u == 0 && v == 0) cornerX = ox, cornerY = oy;
    }
    const double dx = x - (cornerX - minX), dy = y - (cornerY - minY);
    const double r = angle * std::numbers::pi / 180;
    // Turns by the opposite of `t`, which undoes the rotation about that corner.
    px = dx * std::cos(r) - dy * std::sin(r);
    py = dx * std::sin(r) + dy * std::cos(r);
    if (m.flipHorizontal) px = SW - px - 1;
    if (m.flipVertical) py = SH - py - 1;
  }
  x = px / double(m.scale);
  y = py / double(m.scale);
}

std::optional<ImagePoint> dropperPoint(double viewX, double viewY, const ViewMapping& mapping) {
  double x = viewX, y = viewY;
  convertViewPointToImagePoint(x, y, mapping);
  const double fromTop = mapping.imageHeight - y;
  // Written as a negated range test so that a NaN coordinate is rejected too.
  if (!(x >= 0 && x < mapping.imageWidth && fromTop >= 0 && fromTop < mapping.imageHeight))
    return std::nullopt;
  return ImagePoint{x, fromTop};
}

namespace {
constexpr int64_t kLargestSample = 101;  // the settings panel's largest dropper
}  // namespace

std::optional<PixelColor> imagePixelColor(const PreviewImage& buffer, bool visibleRect,
                                          double x, double y, const ViewMapping& m,
                                          double backing, int64_t sampleSize) {
  const uint64_t bw = buffer.width, bh = buffer.height;
  // Zero sizes are ruled out before the division, and the division keeps 3 * bw * bh from
  // overflowing in the last test.
  if (bw == 0 || bh == 0 || bh > UINT64_MAX / 3 / bw || 3 * bw * bh > buffer.pixels.size())
    return std::nullopt;
  double gx = x, gy = y;
  if (visibleRect) gx *= backing, gy *= backing;
  double row = m.imageHeight - gy;  // counted from the top
  if (!(gx >= 0 && gx < m.imageWidth && row >= 0 && row < m.imageHeight)) return std::nullopt;
  // The origin comes off before any scaling, so it has to be in the same unscaled units as the
  // point.
  gx -= buffer.originX;
  row -= buffer.originY;
  if (!visibleRect) {
    // The whole image is in the buffer: column 2000 of a 4000 wide image falls on 500 in a buffer
    // 1000 wide.
    gx *= double(bw) / m.imageWidth;
    row *= double(bh) / m.imageHeight;
  } else if (m.scale < 1) {
    gx *= m.scale;
    row *= m.scale;
  }
  const double cx = std::floor(gx + 0.5), cy = std::floor(row + 0.5);
  // A size of 4 gives half 2 and so 5 pixels a side; 200 is capped to 101.
  const int64_t half = sampleSize < 2 ? 0 : std::min<int64_t>(sampleSize, kLargestSample) / 2;
  // A single pixel must lie inside the buffer, while a larger square may hang over the edge and
  // repeat the border pixels.
  if (half == 0 && !(cx >= 0 && cx < double(bw) && cy >= 0 && cy < double(bh)))
    return std::nullopt;
  // Clamped while still a double, so a far point never overflows the integer column.
  const auto clampTo = [](double v, uint64_t size) {
    return uint64_t(std::clamp(v, 0.0, double(size - 1)));
  };
  double sum[3] = {0, 0, 0};
  for (int64_t dy = -half; dy <= half; ++dy) {
    for (int64_t dx = -half; dx <= half; ++dx) {
      const uint64_t at = (clampTo(cy + double(dy), bh) * bw + clampTo(cx + double(dx), bw)) * 3;
      for (int k = 0; k < 3; ++k) sum[k] += buffer.pixels[at + uint64_t(k)];
    }
  }
  const double count = double((2 * half + 1) * (2 * half + 1)) * 65535;
  return PixelColor{sum[0] / count, sum[1] / count, sum[2] / count};
}

// The cast truncates, so the added half does the rounding: 0.5 with 8-bit labels is 127.5 + 0.5,
// shown as 128.
std::string channelReadout(double channel, bool use16bitLabels) {
  return std::to_string(int64_t(channel * (use16bitLabels ? 65535 : 255) + 0.5));
}
