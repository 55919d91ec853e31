#pragma once

#include <cstdint>

// Writes the interleaved 16-bit RGB source scaled to the destination size. Shrinking averages
// each destination pixel's whole footprint (fractional edge pixels by their share), so the
// preview neither aliases nor shifts; enlarging interpolates linearly between pixel centres.
// Each axis is taken on its own. Rows are spread over the shared pool; every destination row
// depends only on the source, so the result is the same on any number of processors. Nothing
// is written when a size is 0 or a pointer is null.
void scale_rgb48_buffer(const void* source, uint64_t sourceWidth, uint64_t sourceHeight,
                        uint64_t sourceRowBytes, void* destination, uint64_t destinationWidth,
                        uint64_t destinationHeight, uint64_t destinationRowBytes);
