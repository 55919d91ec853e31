#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"
#include "platform/imaging/resampling_kernels.h"

// Separable resampling of planar float and ARGB8888 images with a kernel of our own (the
// stand-in for the platform's resampling filters and shears). Output sample o of a pass is
// centred on source position (o + 0.5) / scale - 0.5, so the top and left edges of source and
// output coincide; the kernel is stretched by 1 / scale when shrinking. Samples beyond the
// source's edges repeat the edge sample.

struct ResamplingFilter {
  ResamplingKernel kernel = nullptr;
  double width = 0;  // half-width of the kernel's support, in kernel units
  float scale = 1;   // output length / input length
};

// Every row of `source` resampled to destination.width samples; the heights must agree.
int resample_rows_planarf(const ImageBuffer& source, const ImageBuffer& destination,
                          const ResamplingFilter& filter);
// Every column of `source` resampled to destination.height samples; the widths must agree.
int resample_columns_planarf(const ImageBuffer& source, const ImageBuffer& destination,
                             const ResamplingFilter& filter);
// The same on four 8-bit channels a pixel, each rounded and held to 0..255.
int resample_rows_argb8888(const ImageBuffer& source, const ImageBuffer& destination,
                           const ResamplingFilter& filter);
int resample_columns_argb8888(const ImageBuffer& source, const ImageBuffer& destination,
                              const ResamplingFilter& filter);

// Receives output row `y` of each channel resampled, out_width floats a channel one after the
// other (valid during the call); called from the bands' threads, each row once.
using ResampledRowSink = std::function<void(int64_t y, const float* rows)>;

// Resamples channels of interleaved 16-bit pixels, rows with one filter, then columns with
// another, with the taps of both worked out once. Each output row of a channel is the one
// resample_rows_planarf and then resample_columns_planarf store for a float plane of the
// channel, made without a plane in between.
class SixteenBitChannelResampler {
 public:
  SixteenBitChannelResampler();
  ~SixteenBitChannelResampler();
  SixteenBitChannelResampler(const SixteenBitChannelResampler&) = delete;
  SixteenBitChannelResampler& operator=(const SixteenBitChannelResampler&) = delete;

  // 0, or the filters' failure (the resampler is then unprepared).
  int prepare(int64_t in_width, int64_t in_height, int64_t out_width, int64_t out_height,
              const ResamplingFilter& rows, const ResamplingFilter& columns);
  // Channels first_channel .. first_channel + count - 1 of `channels` samples a pixel of
  // `source` (the prepared input size), each output row handed to `take`.
  int resample(const ImageBuffer& source, int64_t channels, int64_t first_channel, int64_t count,
               const ResampledRowSink& take) const;

 private:
  struct Plan;
  std::unique_ptr<const Plan> plan_;
};
