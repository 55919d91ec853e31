#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_pixel_buffer.h"

class dng_image;

// A float buffer over `area` in `memory` (at least area x planes samples): rows of one run
// per plane.
dng_pixel_buffer FloatTileBuffer(const dng_rect& area, uint32_t planes, std::vector<float>& memory);

// Fills a float buffer (0..1) from a 16-bit image over the buffer's area; pixels outside the
// image take the nearest edge pixel.
void FetchRepeatingEdges(const dng_image& image, dng_pixel_buffer& buffer);

// An area task that reads each tile of a 16-bit source image into floats (0..1; parts of the
// source area outside the image repeat its edge pixels), lets
// ProcessArea turn them into destination floats, and writes those back to a 16-bit
// destination image (limited to 0..1, times 65535, rounded). Tile buffers hold one run per
// plane in each row. Each thread index has buffers of its own.
class dng_filter_task : public dng_area_task {
 public:
  dng_filter_task(const char* name, const dng_image& srcImage, dng_image& dstImage);

  // The source area a destination area needs; the same area by default.
  virtual dng_rect SrcArea(const dng_rect& dstArea) { return dstArea; }
  // The largest source area any destination tile of `dstTileSize` needs; the size of the
  // first tile's source area by default. A tile whose source area is larger fails with
  // "Area exceeds tile size.".
  virtual dng_point SrcTileSize(const dng_point& dstTileSize);

  void Start(uint32_t threadCount, const dng_rect& dstArea, const dng_point& tileSize,
             dng_memory_allocator* allocator, dng_abort_sniffer* sniffer) override;
  void Process(uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer* sniffer) override;

  virtual void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                           dng_pixel_buffer& dstBuffer) = 0;

 protected:
  const dng_image& fSrcImage;
  dng_image& fDstImage;

 private:
  dng_point fSrcTileSize;
  std::vector<std::vector<float>> fSrcMemory;
  std::vector<std::vector<float>> fDstMemory;
};
