#pragma once

#include <cstdint>

#include "develop/detail/sharpening_planes.h"

// The edge mask that confines sharpening to edges: 0..1 from the gradient of a lightness plane.
// The gradient (3 x 3 derivative kernels; for type 1 relative to the 3 x 3 mean) is scaled by a
// gain and offset from `amount` (a small amount marks nearly everything, a large one only
// strong edges), spread by 3 x 3 and 5 x 5 maximum filters as `radius` grows and smoothed by
// a Gaussian of that radius. Row bands throughout: the same values on any number of threads.

inline constexpr int32_t kEdgeMaskTypeLast = 1;

// mask = the edge mask of source (planes of one size, distinct).
void build_edge_mask(int32_t type, const SharpenPlane& source, SharpenPlane& mask, double radius,
                     float amount);
