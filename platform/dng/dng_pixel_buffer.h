#pragma once

#include <cstdint>

#include "platform/dng/dng_rect.h"

// A description of pixels in memory: the area they cover, the planes held (fPlane ..
// fPlane + fPlanes - 1 of the image), steps in samples between rows, pixels and planes, and
// the sample type. fData is the first plane's sample of the area's top-left pixel. The
// buffer never owns the memory.
class dng_pixel_buffer {
 public:
  dng_rect fArea;
  uint32_t fPlane = 0;
  uint32_t fPlanes = 1;
  int32_t fRowStep = 0;
  int32_t fColStep = 0;
  int32_t fPlaneStep = 0;
  uint32_t fPixelType = 0;
  uint32_t fPixelSize = 0;
  void* fData = nullptr;
  bool fDirty = true;

  dng_pixel_buffer() = default;
  // Interleaved pixels with packed rows: column step `planes`, row step width x planes.
  dng_pixel_buffer(const dng_rect& area, uint32_t plane, uint32_t planes, uint32_t pixelType,
                   void* data);

  // The sample of `plane` (an image plane number) at (row, col); no bounds check.
  const void* ConstPixel(int32_t row, int32_t col, uint32_t plane) const;
  void* DirtyPixel(int32_t row, int32_t col, uint32_t plane) {
    return const_cast<void*>(ConstPixel(row, col, plane));
  }
  template <class T>
  const T* ConstPixel_T(int32_t row, int32_t col, uint32_t plane) const {
    return static_cast<const T*>(ConstPixel(row, col, plane));
  }
  template <class T>
  T* DirtyPixel_T(int32_t row, int32_t col, uint32_t plane) {
    return static_cast<T*>(DirtyPixel(row, col, plane));
  }

  // The same memory seen over `area` clipped to this buffer's area; data then points at the
  // clipped area's first sample (at fData when the clip is empty).
  dng_pixel_buffer Window(const dng_rect& area) const;

  // Copies planes srcPlane .. srcPlane + planes - 1 of `src` into planes dstPlane .. here,
  // over `area` clipped to both buffers. Both must have the same sample size and hold the
  // planes named.
  void CopyArea(const dng_pixel_buffer& src, const dng_rect& area, uint32_t srcPlane,
                uint32_t dstPlane, uint32_t planes);

  // Zeroes planes plane .. plane + planes - 1 over `area` clipped to this buffer.
  void SetZero(const dng_rect& area, uint32_t plane, uint32_t planes);

 private:
  void CheckPlanes(uint32_t plane, uint32_t planes) const;
};
