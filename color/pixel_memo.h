#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Converts `count` pixels of three 16-bit samples from `in` to `out` (never the same memory).
using PixelConversion = std::function<void(const uint16_t* in, uint16_t* out, uint32_t count)>;

// Runs `convert`, which must give each pixel a result that depends on that pixel alone, over
// width x height pixels of three 16-bit samples (rows may have padding; source and target may
// be the same memory). Each row's pixels already seen in this call take their remembered
// result; the rest are converted together, so the image comes out exactly as a direct
// conversion would leave it.
void convert_pixels_memoised(const uint8_t* source, size_t source_row_bytes, uint8_t* target,
                             size_t target_row_bytes, uint32_t width, uint32_t height,
                             const PixelConversion& convert);
