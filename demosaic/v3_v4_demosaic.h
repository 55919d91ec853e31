#pragma once

#include <cstdint>

// The v3 and v4 Bayer colour methods. Each writes the working area of the band frame (see
// band_driver.h) as interleaved 16-bit RGB and returns 0, or -1 when the area is empty or
// memory runs out (the output then untouched, or incomplete when the passes had begun).
// `row_bytes` belongs to the common driver form and is not needed; the black level of
// "v3 Standard" and "v3 Ultimate" does not enter their computation.

// "v3 Detail+" (300): green from the raw samples, refined, then the chroma passes.
int demosaic_v3_detail_plus(const uint16_t* cfa, int width, int height, int row_bytes,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t white, int threads);

// "v3 Standard" (310): weights and corrections from a work plane (binomial blur, deconvolved
// by the blur and then by a narrow Gaussian).
int demosaic_v3_standard(const uint16_t* cfa, int width, int height, int row_bytes,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t black, uint16_t white,
                         int threads);

// "v3 Smooth" (320): the work plane deconvolved by the narrow Gaussian only.
int demosaic_v3_smooth(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                       int left_trim, int right_trim, int top_trim, int bottom_trim,
                       uint32_t filters, uint16_t white, int threads);

// "v3 Ultimate" (330): as v3 Standard with a further deconvolution step, and the green plane
// sharpened before the chroma passes.
int demosaic_v3_ultimate(const uint16_t* cfa, int width, int height, int row_bytes,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t black, uint16_t white,
                         int threads);

// "v4 Detail+" (350, and 352 and 353 on the dual-pixel planes) and "v4 Smoother" (360, 362,
// 363): green chosen between the axes by colour-ratio costs, pulled towards the diagonals.
int demosaic_v4_detail_plus(const uint16_t* cfa, int width, int height, int row_bytes,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t white, int threads);
int demosaic_v4_smoother(const uint16_t* cfa, int width, int height, int row_bytes,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t white, int threads);
