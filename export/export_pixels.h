#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Pixel conversions and turns of the export's working images (the stand-ins for the
// platform's conversions, reflections and quarter turns): 16-bit RGB (RGB48, three host-order
// samples a pixel) to ARGB8888 (an alpha byte first), and ARGB8888 mirrors and turns. Rows run
// in parallel bands; the results do not depend on their number. Results: 0,
// or kImagingNullPointer / kImagingSizeMismatch (sizes differ or rows are too short) with
// nothing written.

// Each sample to 8 bits, rounded (v x 255 / 65535 to the nearest), behind an alpha of 255.
int convertRgb48ToArgb8888(const ImageBuffer& rgb48, const ImageBuffer& argb);

// Mirror left-right / top-bottom, in place.
int reflectArgb8888Horizontal(const ImageBuffer& image);
int reflectArgb8888Vertical(const ImageBuffer& image);

// Quarter turns as the platform counts them: 1 a quarter turn counter-clockwise, 2 a half
// turn, 3 a quarter turn clockwise. The destination has width and height exchanged for 1 and
// 3. Source and destination must not overlap.
inline constexpr int kRotate90CounterClockwise = 1;
inline constexpr int kRotate180 = 2;
inline constexpr int kRotate90Clockwise = 3;
int rotate90Argb8888(const ImageBuffer& source, const ImageBuffer& destination, int turn);
