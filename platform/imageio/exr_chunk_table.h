#pragma once

#include <cstdint>
#include <span>

// The bytes a single-part OpenEXR file declares for its pixels: the end of its chunk-offset
// table, or of the furthest chunk it points at (a chunk's header and its stated data size);
// 0 when the layout is not one this reads (deep, multi-part or multi-level tiled files, a header
// it cannot walk). An offset of 0, which a writer leaves for a chunk it never wrote, counts as
// needing one byte past the file.
uint64_t exr_declared_end(std::span<const uint8_t> bytes);
