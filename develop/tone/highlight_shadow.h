#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Highlight and shadow recovery of a packed 16-bit RGB image, in place: each pixel is scaled by
// a gain read from a base layer, a large-radius, edge-preserving smoothing of its luminance.
//
//   Y      = (0.2126 R + 0.7152 G + 0.0722 B) / 65535
//   B0     = the means of Y over 16 x 16 cells, smoothed by [1 2 1] / 4 across cells both ways
//            and read back bilinearly at the pixel (edges extended)
//   w      = exp(-(Y - B0)^2 / (2 x 0.1^2)), base b = w B0 + (1 - w) Y, so across a strong edge
//            a pixel keeps its own level and no halo forms
//   gain   = (1 + 2 shadow (1 - b)^2) x (1 - (1 - highlight) b^2)
//   C'     = C x gain, rounded and held to 0..65535
//
// with highlight = highlights / -100 x 0.5 + 1 (1 for 0, 0.5 for 100) and shadow =
// shadows / 200. Cells and rows are spread over the shared pool, each written from inputs no
// other band writes: the same bytes on any number of threads.

struct HighlightShadowAmounts {
  float highlight = 1.0f;
  float shadow = 0.0f;
};

// The amounts of the settings' highlights and shadows (-100 to 100).
HighlightShadowAmounts highlight_shadow_amounts(float highlights, float shadows);

// Returns 0, or kStripBuffersOutOfMemory with the image unchanged.
int64_t apply_highlight_shadow(const ImageBuffer& image, HighlightShadowAmounts amounts);
