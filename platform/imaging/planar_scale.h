#pragma once

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"
#include "platform/imaging/resampling_filter.h"

// Whole-plane resampling of float planes in two separable passes.

// Source to destination through a temporary plane of destination width x source height: rows
// first with `rows`, then columns with `columns`. 0, kResampleTemporaryFailed, or the failing
// pass's code.
int resample_planarf_separable(const ImageBuffer& source, const ImageBuffer& destination,
                               const ResamplingFilter& rows, const ResamplingFilter& columns);

// The platform scaler's stand-in: Lanczos 3, or Lanczos 5 for high quality, at each direction's
// own scale (destination over source length); edges repeat their samples.
int scale_planarf(const ImageBuffer& source, const ImageBuffer& destination, bool high_quality);

// The filters scale_planarf resamples with from source_width x source_height to width x height,
// rows then columns.
struct ScaleFilters {
  ResamplingFilter rows, columns;
};
ScaleFilters scale_filters(int64_t source_width, int64_t source_height, int64_t width,
                           int64_t height, bool high_quality);
