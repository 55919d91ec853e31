#pragma once

#include <cstdint>

#include "engine/core_kernel.h"
#include "engine/processor_buffers.h"

class ColorTransform;

// The core kernel over an interleaved 16-bit RGB image (rows of width x 6 bytes), cut into
// even strips of at least 16 rows over 2 to 24 processors, the calling thread running the
// last. `settings` supplies every kernel field but the geometry; brightness counts only with a
// brightness type above 2 and contrast only with a contrast type above 2. Returns the first
// nonzero strip result, else 0.
int64_t core_processing_strips(uint64_t width, uint64_t height, const uint16_t* source,
                               uint16_t* destination, const core_strip_job& settings,
                               int32_t brightnessType);

// A colour transform over 16-bit RGB images in strips of at least 16 even rows, one per
// processor; source and target may be the same memory. -1 for a null transform or images whose
// sizes disagree, else 0.
int color_transform_strips(const ColorTransform* transform, const QVBitmap& source,
                           const QVBitmap& target);
