/*
 * Describes the caller's interleaved 16-bit samples to the toolkit by filling in the base class's
 * pixel buffer, so that operations on the image reach that memory directly.
 */
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"

#include "platform/dng/dng_tag_types.h"

qv_dng_buffer_image::qv_dng_buffer_image(const dng_rect& bounds, uint32_t planes, uint16_t* data,
                                         int32_t rowStep, int32_t colStep)
    : dng_pixel_buffer_image(bounds, planes, ttShort) {
  fBuffer.fArea = bounds;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = planes;
  fBuffer.fRowStep = rowStep;
  fBuffer.fColStep = colStep;
  // Samples of one pixel are adjacent, so plane p of a pixel lies p samples after its first.
  fBuffer.fPlaneStep = 1;
  fBuffer.fPixelType = ttShort;
  fBuffer.fPixelSize = 2;
  fBuffer.fData = data;
  fBuffer.fDirty = true;
}
