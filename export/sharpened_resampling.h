#pragma once

#include <cstdint>

#include "export/output_resampling.h"
#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resampling_filter.h"

// Enlargements of 16-bit planes sharpened by Richardson-Lucy deconvolution with the blur that
// the resampler itself causes. `resampler` is Blackman4Sharpened (falling back to Blackman 4)
// or RobidouxSharpened (falling back to Lanczos 3); the fallback, with gamma 1, runs unless the
// output is larger than the source in both directions.
int resamplePlanarfSharpened(OutputResampler resampler, const ImageBuffer& source,
                               const ImageBuffer& destination);

// Iterations of the deconvolution for an enlargement by `scale` (1 to 5).
int sharpeningIterations(float scale);

// Deconvolves `resized` into `destination` (same size): measures the filter's blur profile by
// resampling a 9 x 9 impulse at `scale`, keeps its positive main lobe centred and symmetric,
// and runs `iterations` Richardson-Lucy steps with its outer product. A profile of fewer than
// three samples copies the plane unchanged.
int sharpen_resampled_planarf(const ImageBuffer& resized, const ImageBuffer& destination,
                              const ResamplingFilter& filter, int iterations, float scale);
