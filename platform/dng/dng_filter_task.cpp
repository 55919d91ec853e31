#include "platform/dng/dng_filter_task.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_tag_types.h"

namespace {

constexpr float kSampleMax = 65535.0f;

// A float buffer over `area` in `memory`: rows of one run per plane.
dng_pixel_buffer float_buffer(const dng_rect& area, uint32_t planes, std::vector<float>& memory) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fPlaneStep = static_cast<int32_t>(area.W());
  buffer.fRowStep = static_cast<int32_t>(area.W() * planes);
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = memory.data();
  return buffer;
}

}  // namespace

dng_filter_task::dng_filter_task(const char* name, const dng_image& srcImage, dng_image& dstImage)
    : dng_area_task(name), fSrcImage(srcImage), fDstImage(dstImage) {
  if (srcImage.PixelType() != ttShort || dstImage.PixelType() != ttShort)
    ThrowProgramError("Filter task needs 16-bit images");
}

void dng_filter_task::Start(uint32_t threadCount, const dng_rect& /*dstArea*/,
                            const dng_point& tileSize, dng_memory_allocator* /*allocator*/,
                            dng_abort_sniffer* /*sniffer*/) {
  const dng_rect srcTile = SrcArea(dng_rect(0, 0, tileSize.v, tileSize.h));
  const uint64_t srcSamples = uint64_t{srcTile.W()} * srcTile.H() * fSrcImage.Planes();
  const uint64_t dstSamples = uint64_t(tileSize.v) * uint64_t(tileSize.h) * fDstImage.Planes();
  fSrcMemory.assign(threadCount, std::vector<float>(srcSamples));
  fDstMemory.assign(threadCount, std::vector<float>(dstSamples));
}

void dng_filter_task::Process(uint32_t threadIndex, const dng_rect& tile,
                              dng_abort_sniffer* /*sniffer*/) {
  if (threadIndex >= fSrcMemory.size()) ThrowProgramError("Filter task not started");
  const dng_rect srcArea = SrcArea(tile);
  const uint32_t srcPlanes = fSrcImage.Planes();
  const uint32_t dstPlanes = fDstImage.Planes();
  if (uint64_t{srcArea.W()} * srcArea.H() * srcPlanes > fSrcMemory[threadIndex].size() ||
      uint64_t{tile.W()} * tile.H() * dstPlanes > fDstMemory[threadIndex].size())
    ThrowProgramError("Tile larger than the filter task's buffers");
  dng_pixel_buffer srcBuffer = float_buffer(srcArea, srcPlanes, fSrcMemory[threadIndex]);
  dng_pixel_buffer dstBuffer = float_buffer(tile, dstPlanes, fDstMemory[threadIndex]);
  {
    dng_const_tile_buffer source(fSrcImage, srcArea);
    for (int32_t row = srcArea.t; row < srcArea.b; ++row)
      for (uint32_t plane = 0; plane < srcPlanes; ++plane)
        for (int32_t col = srcArea.l; col < srcArea.r; ++col)
          *srcBuffer.DirtyPixel_T<float>(row, col, plane) =
              static_cast<float>(*source.ConstPixel_T<uint16_t>(row, col, plane)) / kSampleMax;
  }
  ProcessArea(threadIndex, srcBuffer, dstBuffer);
  dng_dirty_tile_buffer destination(fDstImage, tile);
  for (int32_t row = tile.t; row < tile.b; ++row)
    for (uint32_t plane = 0; plane < dstPlanes; ++plane)
      for (int32_t col = tile.l; col < tile.r; ++col) {
        const float v = std::clamp(*dstBuffer.ConstPixel_T<float>(row, col, plane), 0.0f, 1.0f);
        *destination.DirtyPixel_T<uint16_t>(row, col, plane) =
            static_cast<uint16_t>(std::lround(v * kSampleMax));
      }
}
