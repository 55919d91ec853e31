/*
 * Turns warning levels in percent into 16-bit thresholds and paints one byte mask per enabled
 * warning from a 48-bit frame. ClippingMaskMaker::make checks the frame, gets a block for each
 * warning that is on, then has markClippedPixels fill them by a scalar or an eight-lane loop. Both
 * loops use the same integer tests, so a change to one must be repeated in the other. The maker
 * keeps its blocks between calls and shares them with the masks it returns.
 */
#include "app/base/clipping_warnings.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/processor_services.h"

namespace {

constexpr int64_t kOffThreshold = 131072;  // above every 16-bit value and every ratio
// Keeps very dark pixels out: (10, 0, 0) has a full ratio but a spread of just 10. It also rules
// out black, whose maximum of 0 would make the ratio test 0 >= 0 true.
constexpr int64_t kLeastSaturationSpread = 257;
constexpr uint8_t kMarked = 0;
constexpr uint8_t kUnmarked = 255;

// Pixel i is saturated when spread d >= 257 and trunc(d / max x 65535 + 0.5) >= t; the
// rounded ratio is compared without dividing: floor((131070 d + max) / 2 max) >= t.
bool saturated(int64_t mx, int64_t mn, int64_t threshold) {
  const int64_t d = mx - mn;
  // With threshold 65535, max 1000 and min 0, 131071000 >= 131070000 marks the pixel; with min 1
  // the left side falls to 130939930 and it stays unmarked. The products stay far below the 64-bit
  // limit.
  return d >= kLeastSaturationSpread && 131070 * d + mx >= 2 * threshold * mx;
}

void markPerPixel(const uint16_t* p, uint64_t count, const ClippingThresholds& t, uint8_t* shadow,
                  uint8_t* highlight, uint8_t* saturation) {
  for (uint64_t i = 0; i < count; ++i, p += 3) {
    const int64_t r = p[0], g = p[1], b = p[2];
    const int64_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // A warning that is off doesn't claim the pixel: (65535, 0, 0) is a highlight, but with
    // highlights off it goes on to the shadow test.
    if (highlight != nullptr && mx >= t.highlight)
      highlight[i] = kMarked;
    else if (shadow != nullptr && mn <= t.shadow)
      shadow[i] = kMarked;
    else if (saturation != nullptr && saturated(mx, mn, t.saturation))
      saturation[i] = kMarked;
  }
}

using Lanes = int64_t __attribute__((vector_size(8 * sizeof(int64_t))));
constexpr uint64_t kLaneCount = 8;

void markEightAtATime(const uint16_t* p, uint64_t count, const ClippingThresholds& t,
                      uint8_t* shadow, uint8_t* highlight, uint8_t* saturation) {
  // The lanes take whole groups of eight and markPerPixel the rest: of 19 pixels, 16 go here and 3
  // there.
  const uint64_t whole = count - count % kLaneCount;
  const Lanes zero = {};
  // An off warning gets a threshold that no sample reaches, so its lanes stay 0 and the marking
  // loop below doesn't write through its null block.
  const Lanes highlightAt = zero + (highlight != nullptr ? t.highlight : INT64_MAX);
  const Lanes shadowAt = zero + (shadow != nullptr ? t.shadow : -1);
  const Lanes twiceSaturationAt = zero + 2 * (saturation != nullptr ? t.saturation : kOffThreshold);
  for (uint64_t i = 0; i < whole; i += kLaneCount) {
    Lanes r, g, b;
    for (uint64_t k = 0; k < kLaneCount; ++k) {
      const uint16_t* s = p + 3 * (i + k);
      r[k] = s[0], g[k] = s[1], b[k] = s[2];
    }
    const Lanes mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const Lanes mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const Lanes d = mx - mn;
    // Lanes of a comparison are -1 where true, 0 where false.
    const Lanes isHighlight = mx >= highlightAt;
    // The inverted masks stand in for the else-if chain of markPerPixel and keep its order of
    // precedence.
    const Lanes isShadow = ~isHighlight & (mn <= shadowAt);
    const Lanes isSaturated = ~isHighlight & ~isShadow & (d >= kLeastSaturationSpread) &
                              (131070 * d + mx >= twiceSaturationAt * mx);
    for (uint64_t k = 0; k < kLaneCount; ++k) {
      if (isHighlight[k] != 0) highlight[i + k] = kMarked;
      if (isShadow[k] != 0) shadow[i + k] = kMarked;
      if (isSaturated[k] != 0) saturation[i + k] = kMarked;
    }
  }
  // A null block must stay null: moved on by `whole`, it would look like an enabled warning to
  // markPerPixel.
  const auto offset = [whole](uint8_t* block) { return block ? block + whole : nullptr; };
  markPerPixel(p + 3 * whole, count - whole, t, offset(shadow), offset(highlight),
               offset(saturation));
}

}  // namespace

int64_t clippingThreshold(float level) {
  // The default 0.2 gives trunc(131.07 + 0.5) = 131, and 99.8 gives 65404.
  const double t = std::trunc(double(level) * 65535 / 100 + 0.5);
  // Written as a negation so that NaN, which fails every comparison, also ends as -1. Both limits
  // are applied before the cast, since converting an out-of-range double to an integer is
  // undefined.
  if (!(t > -1)) return -1;
  return t > double(kOffThreshold) ? kOffThreshold : int64_t(t);
}

ClippingThresholds ClippingThresholds::from(const ClippingWarningOptions& options) {
  ClippingThresholds t;
  if (options.showShadow) t.shadow = clippingThreshold(options.shadowLevel);
  if (options.showHighlight) t.highlight = clippingThreshold(options.highlightLevel);
  if (options.showSaturation) t.saturation = clippingThreshold(options.saturationLevel);
  return t;
}

void markClippedPixels(const uint16_t* pixels, uint64_t count, const ClippingThresholds& limits,
                       uint8_t* shadow, uint8_t* highlight, uint8_t* saturation, MaskPath path) {
  if (path == MaskPath::kEightAtATime)
    markEightAtATime(pixels, count, limits, shadow, highlight, saturation);
  else
    markPerPixel(pixels, count, limits, shadow, highlight, saturation);
}

std::shared_ptr<std::vector<uint8_t>> ClippingMaskMaker::block(
    std::shared_ptr<std::vector<uint8_t>>& kept, uint64_t size) {
  // A block still held by a mask being drawn is left to it; a new one takes its place.
  if (!kept || kept.use_count() > 1 || kept->size() < size)
    kept = std::make_shared<std::vector<uint8_t>>(size);
  // A reused block can be longer than `size` after a larger frame, so a mask's extent is its width
  // and height, not the length of its vector.
  std::fill(kept->begin(), kept->end(), kUnmarked);
  return kept;
}

ClippingWarningMasks ClippingMaskMaker::make(const PreviewImage* frame,
                                             const ClippingWarningOptions& options) {
  // The zero width must be caught here because the next check divides by it.
  if (!options.anyOn() || frame == nullptr || frame->width == 0) return {};
  const uint64_t width = frame->width, height = frame->height;
  // The division comes first so that 3 x width x height can't wrap around and pass for a small
  // frame.
  if (height > UINT64_MAX / 3 / width || 3 * width * height > frame->pixels.size()) return {};
  const uint64_t size = width * height;
  ClippingWarningMasks masks{width, height, nullptr, nullptr, nullptr};
  std::shared_ptr<std::vector<uint8_t>> shadow, highlight, saturation;
  try {
    if (options.showShadow) shadow = block(shadow_, size);
    if (options.showHighlight) highlight = block(highlight_, size);
    if (options.showSaturation) saturation = block(saturation_, size);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const auto data = [](const std::shared_ptr<std::vector<uint8_t>>& b) {
    return b ? b->data() : nullptr;
  };
  // The lanes pay off where the saturation ratio is computed.
  const MaskPath path = options.showSaturation ? MaskPath::kEightAtATime : MaskPath::kPerPixel;
  markClippedPixels(frame->pixels.data(), size, ClippingThresholds::from(options), data(shadow),
                    data(highlight), data(saturation), path);
  masks.shadow = shadow;
  masks.highlight = highlight;
  masks.saturation = saturation;
  return masks;
}
