#pragma once

#include <cstdint>

// The methods for sensors without colour filters whose files still declare a Bayer pattern.
// Each writes the area inside the trims as they stand (no minimum) as packed interleaved
// 16-bit grey, R = G = B. `row_bytes` and `threads` belong to the common driver form; the
// loops run on the shared pool, row by row, so the thread count does not show.

// "None 26.10" (550): the samples unchanged. Returns 0.
int copy_mono_sensor(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                     uint16_t white, int threads, int black);

// "NonePlus 26.10" (551): the pattern positions equalised, then sharpened and denoised by a
// blend between two deconvolutions that trusts neighbours close to the local level.
// "Legato 26.10 - B&W Sensor G" (552): equalised likewise, a two-stage pattern-aware estimate
// with an adaptive blend, then one deconvolution.
// Both return 0, or -1 with the output untouched when memory runs out or the plane is empty.
int copy_mono_sensor_plus(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                          int left_trim, int right_trim, int top_trim, int bottom_trim,
                          uint32_t filters, uint16_t white, int threads, int black);
int demosaic_legato_mono(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                         int left_trim, int right_trim, int top_trim, int bottom_trim,
                         uint32_t filters, uint16_t white, int threads, int black);
