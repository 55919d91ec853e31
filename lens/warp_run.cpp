/*
 * Warps one packed 16-bit RGB buffer into another of the same size. run_lens_warp checks both
 * buffers first, then, inside lens_guarded, wraps them as toolkit images, initialises the filter
 * and has the same host run it over the destination's full bounds. A toolkit exception ends in
 * lens_guarded as kLensFailed.
 */
#include "lens/warp_run.h"

#include "lens/warp_filter.h"

namespace {

constexpr int64_t kRgbBytes = 6;

}  // namespace

qv_dng_buffer_image rgb16_toolkit_image(const ImageBuffer& buffer) {
  // The row step is counted in samples, not bytes: a row of 100 pixels steps by 300.
  return qv_dng_buffer_image(
      dng_rect(static_cast<uint32_t>(buffer.height), static_cast<uint32_t>(buffer.width)),
      kRgbPlanes, static_cast<uint16_t*>(buffer.data),
      static_cast<int32_t>(buffer.width * kRgbPlanes), kRgbPlanes);
}

bool lens_buffers_usable(const ImageBuffer& source, const ImageBuffer& destination) {
  auto packed = [](const ImageBuffer& b) {
    // The width limit keeps width * 3 within int32_t for that row step, and the row_bytes test
    // refuses rows with padding.
    return b.data != nullptr && b.width > 0 && b.height > 0 && b.width <= INT32_MAX / 3 &&
           b.height <= INT32_MAX && b.row_bytes == b.width * kRgbBytes;
  };
  return packed(source) && packed(destination) && source.width == destination.width &&
         source.height == destination.height && source.data != destination.data;
}

LensResult run_lens_warp(const ImageBuffer& source, const ImageBuffer& destination,
                         std::unique_ptr<dng_warp_params> params, const dng_vector radial[3],
                         const dng_vector tangential[3], const dng_point_real64& radii,
                         const std::atomic<int32_t>* cancel) {
  if (!lens_buffers_usable(source, destination)) return kLensFailed;
  return lens_guarded([&] {
    const qv_dng_buffer_image srcImage = rgb16_toolkit_image(source);
    qv_dng_buffer_image dstImage = rgb16_toolkit_image(destination);
    LensTaskHost run(cancel);
    qv_lcp_filter_warp filter(srcImage, dstImage, std::move(params), radii, radial, tangential);
    filter.Initialize(run.host);
    run.host.PerformAreaTask(filter, dstImage.Bounds());
    return kLensCorrected;
  });
}
