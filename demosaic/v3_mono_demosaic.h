#pragma once

#include <cstdint>

// The v3 Bayer monochrome methods: a colour mosaic rendered as grey, R = G = B. Each returns 0,
// or -1 when memory runs out or the area is empty (the output then untouched).

// "v3 Monochrome Detail+" (400) and "v3 Monochrome" (410): the v3 green plane (from the raw
// samples, or weighted by a work plane at 1 / white), sharpened, in all three channels. They
// write the band frame's working area (see band_driver.h); without memory for the sharpening
// they return 0 with the green passes' output (the raw sample stays in its own channel).
// `row_bytes` belongs to the common driver form.
int demosaic_v3_mono_detail_plus(const uint16_t* cfa, int width, int height, int row_bytes,
                                 uint16_t* out, int left_trim, int right_trim, int top_trim,
                                 int bottom_trim, uint32_t filters, uint16_t white, int threads);
int demosaic_v3_mono(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                     uint16_t white, int threads);

// "v3 Monochrome Smooth" (420): the mosaic itself taken as luminance, its pattern smoothed
// away, deconvolved, and its contrast about the black level raised by the cube root of 2. It
// writes the area inside the trims as they stand, without band threads.
int demosaic_v3_mono_smooth(const uint16_t* cfa, int width, int height, int row_bytes,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t black, uint16_t white,
                            int threads);
