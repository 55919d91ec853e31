#pragma once

#include <cstdint>

// Integer pixel coordinates: v is the row, h the column.
struct dng_point {
  int32_t v = 0;
  int32_t h = 0;

  bool operator==(const dng_point&) const = default;
};

// Rows t .. b - 1 and columns l .. r - 1. Rectangles from files are checked when made; the
// width and height are checked when taken.
class dng_rect {
 public:
  int32_t t = 0;
  int32_t l = 0;
  int32_t b = 0;
  int32_t r = 0;

  dng_rect() = default;
  // Throws "Overflow in dng_rect constructor" when bottom < top or right < left.
  dng_rect(int32_t top, int32_t left, int32_t bottom, int32_t right);
  // (0, 0) to (height, width); throws when either does not fit a coordinate.
  dng_rect(uint32_t height, uint32_t width);

  bool operator==(const dng_rect&) const = default;

  bool IsEmpty() const { return t >= b || l >= r; }
  bool NotEmpty() const { return !IsEmpty(); }

  // 0 when right < left; throws "Overflow computing rectangle width" when the difference does
  // not fit an int32.
  uint32_t W() const;
  // Throws "Overflow computing rectangle height" likewise; 0 when bottom < top.
  uint32_t H() const;

  dng_point TL() const { return {t, l}; }
  dng_point Size() const { return {static_cast<int32_t>(H()), static_cast<int32_t>(W())}; }
  bool Contains(const dng_point& p) const { return p.v >= t && p.v < b && p.h >= l && p.h < r; }
};

// The common part of two rectangles; the zero rectangle when they do not overlap.
dng_rect operator&(const dng_rect& a, const dng_rect& b);
