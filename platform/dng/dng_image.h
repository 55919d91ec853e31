#pragma once

#include <cstdint>
#include <memory>

#include "platform/dng/dng_memory.h"
#include "platform/dng/dng_pixel_buffer.h"
#include "platform/dng/dng_rect.h"

class dng_tile_buffer;

// What Get fills where the requested area reaches beyond the image.
enum dng_edge_option {
  edge_none,    // left as it was
  edge_zero,    // zeroes
  edge_repeat,  // the nearest edge pixel
};

// An image of `Planes()` planes of one pixel type over `Bounds()`. Subclasses say where the
// pixels live by handing out tile buffers; everything else works through those.
class dng_image {
 public:
  dng_image(const dng_rect& bounds, uint32_t planes, uint32_t pixelType);
  virtual ~dng_image() = default;
  dng_image(const dng_image&) = delete;
  dng_image& operator=(const dng_image&) = delete;

  const dng_rect& Bounds() const { return fBounds; }
  uint32_t Width() const { return fBounds.W(); }
  uint32_t Height() const { return fBounds.H(); }
  uint32_t Planes() const { return fPlanes; }
  uint32_t PixelType() const { return fPixelType; }
  uint32_t PixelSize() const;

  // A new image in the default allocator's memory holding a copy of every plane; the caller
  // owns it.
  virtual std::unique_ptr<dng_image> Clone() const;

  // A type of another sample size fails with "Cannot change pixel size for existing image".
  virtual void SetPixelType(uint32_t pixelType);

  // Makes the image smaller; `r` must lie inside the bounds.
  void Trim(const dng_rect& r);

  // Copies the planes the buffer holds over its area out of the image; parts of the area
  // outside the bounds are filled as `edge` says.
  void Get(dng_pixel_buffer& buffer, dng_edge_option edge = edge_none) const;
  // Copies the buffer's planes over its area, clipped to the bounds, into the image.
  void Put(const dng_pixel_buffer& buffer);
  // Copies planes of `src` over `area` (clipped to both images) into this image.
  void CopyArea(const dng_image& src, const dng_rect& area, uint32_t srcPlane, uint32_t dstPlane,
                uint32_t planes);

 protected:
  friend class dng_tile_buffer;

  // Describes the image's pixels over `area` (clipped to what the image holds) in `buffer`.
  virtual void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_rect& area,
                                 bool dirty) const = 0;
  virtual void ReleaseTileBuffer(dng_tile_buffer&) const {}

  dng_rect fBounds;
  uint32_t fPlanes;
  uint32_t fPixelType;
};

// Access to part of an image's pixels for the life of the object.
class dng_tile_buffer : public dng_pixel_buffer {
 public:
  ~dng_tile_buffer();
  dng_tile_buffer(const dng_tile_buffer&) = delete;
  dng_tile_buffer& operator=(const dng_tile_buffer&) = delete;

 protected:
  dng_tile_buffer(const dng_image& image, const dng_rect& area, bool dirty);

 private:
  const dng_image& fImage;
};

class dng_const_tile_buffer : public dng_tile_buffer {
 public:
  dng_const_tile_buffer(const dng_image& image, const dng_rect& area)
      : dng_tile_buffer(image, area, false) {}
};

class dng_dirty_tile_buffer : public dng_tile_buffer {
 public:
  dng_dirty_tile_buffer(dng_image& image, const dng_rect& area)
      : dng_tile_buffer(image, area, true) {}
};

// An image whose pixels are described by one pixel buffer over its bounds; tiles are
// windows of that buffer, and releasing one does nothing.
class dng_pixel_buffer_image : public dng_image {
 public:
  void SetPixelType(uint32_t pixelType) override;
  // The whole image's pixels.
  const dng_pixel_buffer& Buffer() const { return fBuffer; }

 protected:
  dng_pixel_buffer_image(const dng_rect& bounds, uint32_t planes, uint32_t pixelType)
      : dng_image(bounds, planes, pixelType) {}
  void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_rect& area, bool dirty) const override;

  dng_pixel_buffer fBuffer;
};

// An image whose interleaved pixels live in one block of its own.
class dng_simple_image : public dng_pixel_buffer_image {
 public:
  dng_simple_image(const dng_rect& bounds, uint32_t planes, uint32_t pixelType,
                   dng_memory_allocator& allocator);

 private:
  std::unique_ptr<dng_memory_block> fMemory;
};
