/*
 * Moves samples between images and pixel buffers. Get, Put and CopyArea clip the request to the
 * image bounds, borrow a tile buffer for the overlap and copy through it. The borrow starts in the
 * tile buffer's constructor and ends in its destructor. For an image backed by a single pixel
 * buffer it is a window of that buffer, and dng_simple_image allocates the memory underneath.
 */
#include "platform/dng/dng_image.h"

#include <algorithm>
#include <cstring>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_safe_arithmetic.h"
#include "platform/dng/dng_tag_types.h"

dng_image::dng_image(const dng_rect& bounds, uint32_t planes, uint32_t pixelType)
    : fBounds(bounds), fPlanes(planes), fPixelType(pixelType) {
  if (planes == 0 || TagTypeSize(pixelType) == 0) ThrowProgramError("Bad image description");
  // Both extents must be representable.
  (void)bounds.W();
  (void)bounds.H();
}

uint32_t dng_image::PixelSize() const { return TagTypeSize(fPixelType); }

// The copy is a dng_simple_image in default memory, whatever the class of the source.
std::unique_ptr<dng_image> dng_image::Clone() const {
  auto copy =
      std::make_unique<dng_simple_image>(fBounds, fPlanes, fPixelType, DefaultMemoryAllocator());
  copy->CopyArea(*this, fBounds, 0, 0, fPlanes);
  return copy;
}

void dng_image::SetPixelType(uint32_t pixelType) {
  // Stored samples are not converted, only read as another type, so the size of a sample has to
  // stay the same.
  if (TagTypeSize(pixelType) != PixelSize()) {
    ThrowProgramError("Cannot change pixel size for existing image");
  }
  fPixelType = pixelType;
}

void dng_image::Trim(const dng_rect& r) {
  // The intersection equals r only when r lies wholly inside. Trimming changes the bounds alone
  // and moves no pixels.
  if ((r & fBounds) != r || r.IsEmpty()) ThrowProgramError("Trim outside the image bounds");
  fBounds = r;
}

void dng_image::Get(dng_pixel_buffer& buffer, dng_edge_option edge) const {
  const dng_rect overlap = buffer.fArea & fBounds;
  if (overlap.NotEmpty()) {
    dng_const_tile_buffer tile(*this, overlap);
    buffer.CopyArea(tile, overlap, buffer.fPlane, buffer.fPlane, buffer.fPlanes);
  }
  // With edge_none, pixels outside the image keep what the buffer held before.
  if (edge == edge_none || overlap == buffer.fArea) return;
  // An empty image has no nearest pixel to repeat, so its edges are zeroed as well.
  if (edge == edge_zero || fBounds.IsEmpty()) {
    for (int32_t row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
      const bool row_inside = row >= fBounds.t && row < fBounds.b;
      for (int32_t col = buffer.fArea.l; col < buffer.fArea.r; ++col) {
        if (row_inside && col >= fBounds.l && col < fBounds.r) continue;
        buffer.SetZero(dng_rect(row, col, row + 1, col + 1), buffer.fPlane, buffer.fPlanes);
      }
    }
    return;
  }
  // Repeat: every outside pixel takes the image pixel nearest to it.
  dng_const_tile_buffer all(*this, fBounds);
  const uint32_t size = PixelSize();
  for (int32_t row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    // With bounds from 0 to 100, position 103 reads 99 and position -2 reads 0.
    const int32_t src_row = std::clamp(row, fBounds.t, fBounds.b - 1);
    for (int32_t col = buffer.fArea.l; col < buffer.fArea.r; ++col) {
      const int32_t src_col = std::clamp(col, fBounds.l, fBounds.r - 1);
      if (src_row == row && src_col == col) continue;
      for (uint32_t p = buffer.fPlane; p < buffer.fPlane + buffer.fPlanes; ++p) {
        // Raw bytes are copied, so the buffer's samples must be as large as the image's.
        std::memcpy(buffer.DirtyPixel(row, col, p), all.ConstPixel(src_row, src_col, p), size);
      }
    }
  }
}

void dng_image::Put(const dng_pixel_buffer& buffer) {
  const dng_rect overlap = buffer.fArea & fBounds;
  if (overlap.IsEmpty()) return;
  dng_dirty_tile_buffer tile(*this, overlap);
  tile.CopyArea(buffer, overlap, buffer.fPlane, buffer.fPlane, buffer.fPlanes);
}

void dng_image::CopyArea(const dng_image& src, const dng_rect& area, uint32_t srcPlane,
                         uint32_t dstPlane, uint32_t planes) {
  const dng_rect overlap = area & fBounds & src.fBounds;
  if (overlap.IsEmpty()) return;
  dng_const_tile_buffer from(src, overlap);
  dng_dirty_tile_buffer to(*this, overlap);
  to.CopyArea(from, overlap, srcPlane, dstPlane, planes);
}

dng_tile_buffer::dng_tile_buffer(const dng_image& image, const dng_rect& area, bool dirty)
    : fImage(image) {
  image.AcquireTileBuffer(*this, area, dirty);
}

// The image must outlive its tile buffers, since the release goes through the reference.
dng_tile_buffer::~dng_tile_buffer() { fImage.ReleaseTileBuffer(*this); }

void dng_pixel_buffer_image::SetPixelType(uint32_t pixelType) {
  // The base class throws on a size mismatch before the buffer's own copy of the type changes, so
  // the two stay in step.
  dng_image::SetPixelType(pixelType);
  fBuffer.fPixelType = pixelType;
}

void dng_pixel_buffer_image::AcquireTileBuffer(dng_tile_buffer& buffer, const dng_rect& area,
                                               bool dirty) const {
  // Assigns only the pixel buffer part and leaves the reference to the image alone.
  static_cast<dng_pixel_buffer&>(buffer) = fBuffer.Window(area);
  buffer.fDirty = dirty;
}

dng_simple_image::dng_simple_image(const dng_rect& bounds, uint32_t planes, uint32_t pixelType,
                                   dng_memory_allocator& allocator)
    : dng_pixel_buffer_image(bounds, planes, pixelType) {
  const uint64_t bytes = SafeMult<uint64_t>(
      SafeMult<uint64_t>(uint64_t{bounds.W()} * bounds.H(), planes), PixelSize());
  fMemory = allocator.Allocate(bytes);
  // The buffer is a view at plane 0 onto the bytes that fMemory holds, so it can be set up only
  // after the allocation.
  fBuffer = dng_pixel_buffer(bounds, 0, planes, pixelType, fMemory->Buffer());
}
