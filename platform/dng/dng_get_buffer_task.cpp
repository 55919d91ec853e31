/*
 * Copies an image into a pixel buffer by narrowing the buffer to each tile and letting the image
 * fill that window under the chosen edge option.
 */
#include "platform/dng/dng_get_buffer_task.h"

dng_get_buffer_task::dng_get_buffer_task(const dng_image& image, dng_pixel_buffer& buffer,
                                         dng_edge_option edge)
    : dng_area_task("dng_get_buffer_task"), fImage(image), fBuffer(buffer), fEdge(edge) {}

void dng_get_buffer_task::Process(uint32_t /*threadIndex*/, const dng_rect& tile,
                                  dng_abort_sniffer* /*sniffer*/) {
  dng_pixel_buffer window = fBuffer.Window(tile);
  fImage.Get(window, fEdge);
}
