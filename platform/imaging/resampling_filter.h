#pragma once

#include <cstdint>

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
