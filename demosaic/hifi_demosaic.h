#pragma once

#include <cstdint>

#include "demosaic/band_driver.h"

// "HiFi 26.5", the default method for 2x2 Bayer planes: green everywhere from green-to-colour
// ratios along both axes blended by gradient measures, an edge-weighted refinement of the
// green sites, then the chroma carried over through green ratios. Writes the working area
// (see band_driver.h) as interleaved 16-bit RGB. Returns 0, or -1 when the area is empty or
// the bands cannot be set up (output untouched) or memory ran out while they ran (output
// incomplete). `row_bytes` belongs to the common driver form; this driver does not need it.
int demosaic_hifi(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                  int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                  uint16_t white, int threads);

// The green estimate at the red or blue site (row, col), 2 <= row < height - 2 and
// 2 <= col < width - 2, clamped to 0 .. white. Samples three rows or columns away that fall
// outside the plane are taken from row or column 1 (above, left) or from distance 1 (below,
// right).
uint16_t hifi_green_at(int row, int col, int width, int height, const uint16_t* cfa, int white);

// The four passes, in the order the driver runs them.
void hifi_pass_green(const demosaic_band_job* job);         // green at every site
void hifi_pass_green_refine(const demosaic_band_job* job);  // top-down, green sites
void hifi_pass_chroma_at_rb(const demosaic_band_job* job);
void hifi_pass_chroma_at_green(const demosaic_band_job* job);
