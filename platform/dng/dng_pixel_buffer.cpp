/*
 * Addresses, copies and clears samples in memory described by an area, planes and steps.
 * ConstPixel holds the address arithmetic that the other methods rely on. Since it checks no
 * bounds, CopyArea and SetZero first clip the area to the buffer and then check the planes.
 */
#include "platform/dng/dng_pixel_buffer.h"

#include <cstring>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_safe_arithmetic.h"
#include "platform/dng/dng_tag_types.h"

dng_pixel_buffer::dng_pixel_buffer(const dng_rect& area, uint32_t plane, uint32_t planes,
                                   uint32_t pixelType, void* data)
    : fArea(area),
      fPlane(plane),
      fPlanes(planes),
      fRowStep(static_cast<int32_t>(SafeMult<uint32_t>(area.W(), planes))),
      fColStep(static_cast<int32_t>(planes)),
      fPlaneStep(1),
      fPixelType(pixelType),
      fPixelSize(TagTypeSize(pixelType)),
      fData(data) {
  // A width times planes above 2^31 - 1 turns negative in the cast: 1,000,000,000 pixels of 3
  // planes need a step of 3,000,000,000.
  if (fRowStep < 0) ThrowOverflow("Overflow computing row step");
}

const void* dng_pixel_buffer::ConstPixel(int32_t row, int32_t col, uint32_t plane) const {
  // Counts in samples from the area's corner and first plane, and scales to bytes last. With the
  // area and planes starting at 0, row step 300 and column step 3, row 2, column 5, plane 1 is
  // sample 600 + 15 + 1 = 616, or byte 1232 for 16-bit samples.
  const int64_t offset = (int64_t{row} - fArea.t) * fRowStep + (int64_t{col} - fArea.l) * fColStep +
                         (int64_t{plane} - fPlane) * fPlaneStep;
  return static_cast<const uint8_t*>(fData) + offset * int64_t{fPixelSize};
}

dng_pixel_buffer dng_pixel_buffer::Window(const dng_rect& area) const {
  // The steps are kept as they are, because the window's rows lie as far apart in memory as the
  // full buffer's.
  dng_pixel_buffer window = *this;
  window.fArea = area & fArea;
  if (window.fArea.NotEmpty()) {
    window.fData = const_cast<void*>(ConstPixel(window.fArea.t, window.fArea.l, fPlane));
  }
  return window;
}

void dng_pixel_buffer::CheckPlanes(uint32_t plane, uint32_t planes) const {
  // 64-bit sums keep a large plane number plus a count from wrapping round to a small, acceptable
  // value.
  if (plane < fPlane || uint64_t{plane} + planes > uint64_t{fPlane} + fPlanes) {
    ThrowProgramError("Plane outside the pixel buffer");
  }
}

void dng_pixel_buffer::CopyArea(const dng_pixel_buffer& src, const dng_rect& area,
                                uint32_t srcPlane, uint32_t dstPlane, uint32_t planes) {
  const dng_rect clip = area & fArea & src.fArea;
  // An empty copy returns before the size and plane checks, so it succeeds even between buffers
  // that do not match.
  if (clip.IsEmpty() || planes == 0) return;
  if (src.fPixelSize != fPixelSize) ThrowProgramError("Pixel sizes differ");
  src.CheckPlanes(srcPlane, planes);
  CheckPlanes(dstPlane, planes);
  const uint32_t size = fPixelSize;
  // A row can move as one block only when both buffers hold exactly the copied planes. With a
  // wider column step, the block would also overwrite planes that were not named.
  const bool packed_rows = fPlaneStep == 1 && src.fPlaneStep == 1 &&
                           fColStep == static_cast<int32_t>(planes) &&
                           src.fColStep == static_cast<int32_t>(planes);
  const uint64_t row_bytes = uint64_t{clip.W()} * planes * size;
  for (int32_t row = clip.t; row < clip.b; ++row) {
    if (packed_rows) {
      std::memmove(DirtyPixel(row, clip.l, dstPlane), src.ConstPixel(row, clip.l, srcPlane),
                   row_bytes);
      continue;
    }
    for (int32_t col = clip.l; col < clip.r; ++col) {
      for (uint32_t p = 0; p < planes; ++p) {
        std::memcpy(DirtyPixel(row, col, dstPlane + p), src.ConstPixel(row, col, srcPlane + p),
                    size);
      }
    }
  }
}

void dng_pixel_buffer::SetZero(const dng_rect& area, uint32_t plane, uint32_t planes) {
  const dng_rect clip = area & fArea;
  if (clip.IsEmpty() || planes == 0) return;
  CheckPlanes(plane, planes);
  // Works sample by sample, so planes interleaved with the named ones keep their values.
  for (int32_t row = clip.t; row < clip.b; ++row) {
    for (int32_t col = clip.l; col < clip.r; ++col) {
      for (uint32_t p = 0; p < planes; ++p)
        std::memset(DirtyPixel(row, col, plane + p), 0, fPixelSize);
    }
  }
}
