#pragma once

#include <cstdint>

// "v2 Standard" and "v2 Soft Look" (codes 200 and 210; one image for both on Bayer sensors): a
// gradient-directed method. Green at red and blue sites along the smoother axis, refined twice
// along the smoother diagonal (rows of one parity, then the other), then red and blue from
// colour differences with a Laplacian correction. Writes the band frame's working area (see
// band_driver.h) as interleaved 16-bit RGB; the result does not depend on `threads`. Returns
// 0, or -1 when the area is empty or memory runs out (output untouched before the passes).
int demosaic_v2(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                uint16_t white, int threads);
