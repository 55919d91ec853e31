#pragma once

#include <cstdint>

#include "platform/dng/dng_image.h"

// A toolkit image over 16-bit interleaved pixels that the caller owns and keeps alive while
// the image exists, so toolkit operations work in place on the system's own buffers. The
// image never frees the memory; tiles are the requested areas clipped to it.
class qv_dng_buffer_image : public dng_pixel_buffer_image {
 public:
  // `data` is the first sample of the bounds' top-left pixel; steps are in samples.
  qv_dng_buffer_image(const dng_rect& bounds, uint32_t planes, uint16_t* data, int32_t rowStep,
                      int32_t colStep);
};
