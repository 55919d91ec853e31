#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "lens/lens_results.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_warp_params.h"
#include "platform/imaging/image_buffer.h"
#include "rawdecoder/dng_bridge/qv_dng_abort_sniffer.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

// Planes of interleaved RGB.
inline constexpr uint32_t kRgbPlanes = 3;

// The toolkit image over packed interleaved 16-bit RGB (the caller checks the layout).
qv_dng_buffer_image rgb16_toolkit_image(const ImageBuffer& buffer);

// The system's host with the caller's cancel flag (non-zero: stop; may be null) as its
// cancellation check.
struct LensTaskHost {
  explicit LensTaskHost(const std::atomic<int32_t>* cancel) : sniffer(cancel) {
    if (cancel) host.SetSniffer(&sniffer);
  }
  LensTaskHost(const LensTaskHost&) = delete;
  LensTaskHost& operator=(const LensTaskHost&) = delete;

  qv_dng_abort_sniffer sniffer;
  qv_dng_host host;
};

// Runs one warp over packed interleaved 16-bit RGB (6 x width bytes a row): the destination,
// of the source's size, receives the warped source. Radii of 0 ask the filter for its corner
// normalisation; the vectors must be those of the parameters. Returns kLensCorrected, or
// kLensFailed for buffers that are not packed RGB of one size, a toolkit failure or a
// cancellation through `cancel` (non-zero: stop), after which the destination may be partly
// written.
LensResult run_lens_warp(const ImageBuffer& source, const ImageBuffer& destination,
                         std::unique_ptr<dng_warp_params> params, const dng_vector radial[3],
                         const dng_vector tangential[3], const dng_point_real64& radii,
                         const std::atomic<int32_t>* cancel);

// Whether the two buffers are packed 16-bit RGB of the same, non-empty size.
bool lens_buffers_usable(const ImageBuffer& source, const ImageBuffer& destination);

// The body's result, or kLensFailed when the toolkit fails or memory runs out inside it.
template <typename Body>
LensResult lens_guarded(Body&& body) {
  try {
    return body();
  } catch (const dng_exception&) {
    return kLensFailed;
  } catch (const std::bad_alloc&) {
    return kLensFailed;
  }
}
