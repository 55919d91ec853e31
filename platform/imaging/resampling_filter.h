#pragma once

#include <cstdint>
#include <functional>

#include "platform/imaging/image_buffer.h"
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

// Results besides 0 (the values the imaging library uses).
inline constexpr int kResampleBufferSizeMismatch = -21766;
inline constexpr int kResampleMemoryError = -21771;
inline constexpr int kResampleNullPointer = -21772;
inline constexpr int kResampleInvalidParameter = -21773;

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

// A pass along rows from channel `channel` of `channels` interleaved 16-bit samples a pixel
// (source.width pixels a row) to a float plane: the rows resample_rows_planarf makes from a
// float plane of that channel.
int resample_rows_u16_channel(const ImageBuffer& source, int64_t channels, int64_t channel,
                              const ImageBuffer& destination, const ResamplingFilter& filter);

// Receives output row `y` (source.width floats, valid during the call); called from the bands'
// threads, each row once.
using ResampledRowSink = std::function<void(int64_t y, const float* row)>;

// A pass along columns of a float plane to `height` rows that hands each row to `take` instead
// of storing it: the rows resample_columns_planarf stores.
int resample_columns_planarf_to(const ImageBuffer& source, int64_t height,
                                const ResamplingFilter& filter, const ResampledRowSink& take);
