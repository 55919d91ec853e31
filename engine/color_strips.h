#pragma once

#include <cstdint>

#include "engine/core_kernel.h"

// The core kernel over an interleaved 16-bit RGB image (rows of width x 6 bytes), cut into
// even strips of at least 16 rows over 2 to 24 processors, the calling thread running the
// last; the kernel's tables are built once for all strips. `settings` supplies every kernel
// field but the geometry. Returns 0, or -1 when the tables cannot be allocated.
int64_t core_processing_strips(uint64_t width, uint64_t height, const uint16_t* source,
                               uint16_t* destination, const core_strip_job& settings);
