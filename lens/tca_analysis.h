#pragma once

#include <atomic>
#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Measures lateral chromatic aberration in packed interleaved 16-bit RGB: the radial scales
// about the centre at which red and blue best match green at the strong edges away from the
// centre. Red scaled by s means red at p is compared with green at centre + (p - centre) s.
struct AutoTcaScales {
  double red = 1.0;
  double blue = 1.0;
};

// 1.0 for a colour that no scale improves, and for both when the planes cannot be had or
// white is not above black; 0 and 0 when the measurement fails or `cancel` (non-zero: stop)
// is raised.
AutoTcaScales analyze_auto_tca(const ImageBuffer& image, uint16_t black, uint16_t white,
                               const std::atomic<int32_t>* cancel);
