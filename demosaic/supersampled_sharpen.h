#pragma once

#include <cstdint>

// Sharpens the demosaiced image of a supersampled composite: each of the three colour planes
// is deconvolved with a 5 x 5 Gaussian (sigma 0.8125), 6 iterations, in units of the white
// level, and written back rounded within 0 .. 65535. Works on the area the band drivers
// wrote (trims below 3 counted as 2). Takes the common Bayer driver form; reads only the
// geometry, the output and the white level. Returns 0, or -1 with the output unchanged when
// the area is empty or memory runs out.
int sharpen_supersampled_rgb(const uint16_t* cfa, int width, int height, int row_bytes,
                             uint16_t* out, int left_trim, int right_trim, int top_trim,
                             int bottom_trim, uint32_t filters, uint16_t white, int threads);
