#pragma once

#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_pixel_buffer.h"

// Fills a pixel buffer from an image, tile by tile, so that a host can spread the copy over
// its bands. The buffer's area is the task's area.
class dng_get_buffer_task : public dng_area_task {
 public:
  dng_get_buffer_task(const dng_image& image, dng_pixel_buffer& buffer, dng_edge_option edge);

  void Process(uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  const dng_image& fImage;
  dng_pixel_buffer& fBuffer;
  dng_edge_option fEdge;
};
