#pragma once

#include <cstdint>

// "HiFi 26.5 - B&W ..." (codes 510 to 522): a Bayer plane rendered as grey through a
// simulated colour filter. The HiFi demosaic runs first; each pixel then becomes its own green
// scaled by how a filter-weighted mix of the locally smoothed channels compares with their
// mean. 520 ("Sensor G") puts the HiFi green plane in all three channels. Writes the band
// frame's working area (see band_driver.h) with R = G = B. Returns 0, or -1 when memory runs
// out or the area is empty (output untouched before the passes start).
int demosaic_hifi_bw(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                     uint16_t white, int threads, int code);

// The filter's weights of the smoothed red, green and blue for a code.
struct BwFilterMix {
  float red;
  float green;
  float blue;
};
BwFilterMix hifi_bw_filter_mix(int code);
