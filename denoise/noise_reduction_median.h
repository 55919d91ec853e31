#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Median smoothing of one channel of an interleaved 16-bit RGB image with packed rows, in
// place (older settings): the 3 x 3 median (the median of three row medians, values above and
// left of the image counting as 0) blended with the sample by strength x 0.5. The last row and
// column keep their values; every median comes from unfiltered samples. Nothing is done for a
// channel outside 0 to 2, rows that are not packed, or when scratch rows cannot be had.
void median_blend_channel(const ImageBuffer& image, int32_t channel, float strength);

// The same on channel 0, writing only blended values more than 80 away from the sample.
void median_blend_luminance(const ImageBuffer& image, float strength);
