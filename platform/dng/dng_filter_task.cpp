/*
 * Runs a float filter over a 16-bit image tile by tile. Start sizes one source and one destination
 * buffer per thread; Process fills the source buffer with FetchRepeatingEdges, calls the
 * subclass's ProcessArea and converts the result back to 16 bits. Start must come before Process,
 * and two concurrent calls must not share a thread index, because they would share its buffers.
 */
#include "platform/dng/dng_filter_task.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_tag_types.h"

namespace {

constexpr float kSampleMax = 65535.0f;

}  // namespace

// The steps count samples: for an area 4 wide with 3 planes, row 1, plane 1, column 2 lies at 12 +
// 4 + 2 = 18. The buffer only points into `memory`, which must stay alive and keep its size while
// the buffer is in use.
dng_pixel_buffer FloatTileBuffer(const dng_rect& area, uint32_t planes, std::vector<float>& memory) {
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

void FetchRepeatingEdges(const dng_image& image, dng_pixel_buffer& buffer) {
  const dng_rect& bounds = image.Bounds();
  const dng_rect& area = buffer.fArea;
  // std::clamp needs its lower limit not to exceed the upper one, which an empty image would
  // break.
  if (bounds.IsEmpty()) ThrowProgramError("Filter task over an empty image");
  auto clampRow = [&](int32_t row) { return std::clamp(row, bounds.t, bounds.b - 1); };
  auto clampCol = [&](int32_t col) { return std::clamp(col, bounds.l, bounds.r - 1); };
  // The part of the image that is really read. It holds at least one pixel even when the area lies
  // wholly outside: for columns 110 to 114 of a 100-wide image it is column 99 alone.
  const dng_rect reach(clampRow(area.t), clampCol(area.l), clampRow(area.b - 1) + 1,
                       clampCol(area.r - 1) + 1);
  dng_const_tile_buffer source(image, reach);
  for (int32_t row = area.t; row < area.b; ++row) {
    const int32_t srcRow = clampRow(row);
    for (uint32_t plane = 0; plane < buffer.fPlanes; ++plane) {
      float* out = buffer.DirtyPixel_T<float>(row, area.l, plane);
      const uint16_t* in = source.ConstPixel_T<uint16_t>(srcRow, reach.l, plane);
      const int64_t step = source.fColStep;
      int32_t col = area.l;
      // Left of the image, inside it, right of it.
      for (; col < std::min(reach.l, area.r); ++col) *out++ = static_cast<float>(in[0]) / kSampleMax;
      // For an area from column -2 up to 5, the loop before writes column 0 twice and this one
      // copies columns 0 to 4.
      for (const uint16_t* p = in; col < std::min(reach.r, area.r); ++col, p += step)
        *out++ = static_cast<float>(*p) / kSampleMax;
      const uint16_t* last = in + int64_t{reach.r - 1 - reach.l} * step;
      for (; col < area.r; ++col) *out++ = static_cast<float>(*last) / kSampleMax;
    }
  }
}

dng_filter_task::dng_filter_task(const char* name, const dng_image& srcImage, dng_image& dstImage)
    : dng_area_task(name), fSrcImage(srcImage), fDstImage(dstImage) {
  // Process reads and writes the pixels as uint16_t, so other sample types are refused here.
  if (srcImage.PixelType() != ttShort || dstImage.PixelType() != ttShort)
    ThrowProgramError("Filter task needs 16-bit images");
}

dng_point dng_filter_task::SrcTileSize(const dng_point& dstTileSize) {
  // Measured for a tile at the origin. A SrcArea whose size depends on the tile's position needs
  // its own SrcTileSize.
  return SrcArea(dng_rect(0, 0, dstTileSize.v, dstTileSize.h)).Size();
}

void dng_filter_task::Start(uint32_t threadCount, const dng_rect& /*dstArea*/,
                            const dng_point& tileSize, dng_memory_allocator* /*allocator*/,
                            dng_abort_sniffer* /*sniffer*/) {
  fSrcTileSize = SrcTileSize(tileSize);
  const uint64_t srcSamples = uint64_t(fSrcTileSize.v) * uint64_t(fSrcTileSize.h) * fSrcImage.Planes();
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
  // The source buffer was sized by Start, so a larger area would be written past its end.
  if (srcArea.H() > static_cast<uint32_t>(fSrcTileSize.v) ||
      srcArea.W() > static_cast<uint32_t>(fSrcTileSize.h))
    ThrowProgramError("Area exceeds tile size.");
  if (uint64_t{tile.W()} * tile.H() * dstPlanes > fDstMemory[threadIndex].size())
    ThrowProgramError("Tile larger than the filter task's buffers");
  dng_pixel_buffer srcBuffer = FloatTileBuffer(srcArea, srcPlanes, fSrcMemory[threadIndex]);
  dng_pixel_buffer dstBuffer = FloatTileBuffer(tile, dstPlanes, fDstMemory[threadIndex]);
  FetchRepeatingEdges(fSrcImage, srcBuffer);
  ProcessArea(threadIndex, srcBuffer, dstBuffer);
  dng_dirty_tile_buffer destination(fDstImage, tile);
  for (int32_t row = tile.t; row < tile.b; ++row)
    for (uint32_t plane = 0; plane < dstPlanes; ++plane) {
      const float* in = dstBuffer.ConstPixel_T<float>(row, tile.l, plane);
      uint16_t* out = destination.DirtyPixel_T<uint16_t>(row, tile.l, plane);
      for (int32_t col = tile.l; col < tile.r; ++col, out += destination.fColStep) {
        // Limiting comes before the conversion, so a filter may overshoot: 1.2 is stored as 65535,
        // and 0.5 becomes 32767.5 and is stored as 32768.
        const float v = std::clamp(*in++, 0.0f, 1.0f);
        // v x 65535 is not negative, and a half is added to it exactly in double: truncating
        // then rounds as lround does, without its call.
        *out = static_cast<uint16_t>(static_cast<double>(v * kSampleMax) + 0.5);
      }
    }
}
