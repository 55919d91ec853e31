/*
 * Builds, measures and intersects pixel rectangles. The constructors reject reversed or oversized
 * edges, but the edges are public and may change later, so W and H check again.
 */
#include "platform/dng/dng_rect.h"

#include <algorithm>
#include <limits>

#include "platform/dng/dng_safe_arithmetic.h"

namespace {

uint32_t checked_extent(int32_t low, int32_t high, const char* message) {
  if (high < low) return 0;
  // Each edge fits an int32 while their distance may not: -2000000000 to 2000000000 is 4000000000,
  // which throws.
  return static_cast<uint32_t>(SafeInt32Sub(high, low, message));
}

}  // namespace

dng_rect::dng_rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
    : t(top), l(left), b(bottom), r(right) {
  if (bottom < top || right < left) ThrowOverflow("Overflow in dng_rect constructor");
}

dng_rect::dng_rect(uint32_t height, uint32_t width) {
  constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
  if (height > kMax || width > kMax) ThrowOverflow("Overflow in dng_rect constructor");
  b = static_cast<int32_t>(height);
  r = static_cast<int32_t>(width);
}

uint32_t dng_rect::W() const { return checked_extent(l, r, "Overflow computing rectangle width"); }

uint32_t dng_rect::H() const { return checked_extent(t, b, "Overflow computing rectangle height"); }

dng_rect operator&(const dng_rect& a, const dng_rect& b) {
  // Filled field by field because disjoint inputs cross over (rows 0..4 and 6..9 give t = 6, b =
  // 4), which the four-edge constructor would throw on.
  dng_rect c;
  c.t = std::max(a.t, b.t);
  c.l = std::max(a.l, b.l);
  c.b = std::min(a.b, b.b);
  c.r = std::min(a.r, b.r);
  return c.IsEmpty() ? dng_rect() : c;
}
