#pragma once

#include <cstdint>

#include "export/export_formats.h"
#include "platform/imaging/image_buffer.h"
#include "platform/imaging/planar_scale.h"
#include "platform/imaging/resampling_kernels.h"

// Output resampling of an export: 16-bit images one plane at a time as floats 0 to 65535, 8-bit
// images as ARGB8888, with the kernel that the job's scale quality chooses. The caller
// allocates source and destination; the destination's size is the output size. Results: 0,
// -1 when a temporary plane cannot be allocated, kExportMemoryError when a filter cannot be
// sized, else the failing pass's code.

enum class OutputResampler {
  Plain,             // the platform scaler's stand-in: Lanczos 3 at each direction's own scale
  PlainHighQuality,  // the same with Lanczos 5
  Blackman4,
  Blackman8,
  Lanczos2,
  Lanczos3,
  Lanczos5,
  Jinc3,
  Cosine3,
  Mitchell,
  BSpline,
  Blackman4Sharpened,  // planar only
  RobidouxSharpened,   // planar only
};

// The resampler for `quality` at `ratio`, the smaller of output over input width and height.
// 8-bit output treats 50 as 30 and 40 as 20.
OutputResampler chooseOutputResampler(QVScaleQuality quality, float ratio, bool sixteen_bit);
// min(out width / in width, out height / in height) in single precision.
float outputScaleRatio(const ImageBuffer& source, const ImageBuffer& destination);

// Horizontal and vertical scales of a resampling. When they differ but agree in their first
// three decimals, both become the larger, so a rounded output size does not make the two
// passes differ.
struct ScaleFactors {
  float x = 1;
  float y = 1;
};
ScaleFactors resamplingScaleFactors(int64_t in_width, int64_t in_height, int64_t out_width,
                                      int64_t out_height);

// One plane. When shrinking in both directions with gamma above 1 the work is done in linear
// light: the source is normalised and raised to gamma in place (it serves as scratch), the
// result brought back with 1 / gamma, also after a failure. Negative samples left by a
// kernel's lobes keep their sign through the power functions.
int resamplePlanarf(OutputResampler resampler, const ImageBuffer& source,
                     const ImageBuffer& destination, float gamma);
int resampleArgb8888(OutputResampler resampler, const ImageBuffer& source,
                      const ImageBuffer& destination);

// The kernel with its half-width for the kernel resamplers (not Plain or the sharpened ones).
struct KernelChoice {
  ResamplingKernel kernel = nullptr;
  double width = 0;
};
KernelChoice resamplerKernel(OutputResampler resampler);

// Source to destination through a temporary plane of destination width x source height: rows
// first, then columns, with `kernel` and the two scales.
int resamplePlanarfTwoPasses(const ImageBuffer& source, const ImageBuffer& destination,
                                KernelChoice kernel, ScaleFactors scales);
