#pragma once

#include <cstdint>

#include "develop/detail/sharpening_planes.h"

// Photographic blend modes of a detail layer over a base plane, by their drawing-system codes.
enum class BlendMode : int32_t {
  Overlay = 3,
  SoftLight = 8,
  HardLight = 9,
};

// One element: with a the base and b the layer value,
//   soft light: a^2 + 2ab - 2a^2 b,
//   hard light: 2ab when b <= 0.5, else 1 - 2(1 - a)(1 - b),
//   overlay:    2ab when a <= 0.5, else 1 - 2(1 - a)(1 - b).
// Nothing is clamped.
float blend_element(float base, float layer, BlendMode mode);

// The base values over which a blend fades in: none up to `low_start`, rising to full at
// `low_full`, full up to `high_full`, falling to none at `high_end`.
struct TonalRange {
  float low_start, low_full, high_full, high_end;
};

// destination = F x blend(base, layer) + (1 - F) x base, soft light by the drawing system's
// curve rather than blend_element's, F = opacity x the tonal range's fade
// at the base value; the base itself outside the range.
void blend_planes_tonal_range(const SharpenPlane& base, const SharpenPlane& layer,
                              SharpenPlane& destination, BlendMode mode, float opacity,
                              TonalRange range);
