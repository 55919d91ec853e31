#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"

// Conversions between interleaved 16-bit RGB (three samples a pixel, R G B) and planes of
// 32-bit floats, run in row bands over the physical processors: bands of at least 16 rows, of
// even height, the calling thread doing the last. The result is the same on any number of
// bands. The functions never allocate or free the caller's buffers.
//
// Every function returns kImagingNoError, kImagingNullPointer, kImagingSizeMismatch (the
// buffers' sizes or row bytes do not fit; nothing is written) or kStripBuffersOutOfMemory.

inline constexpr int kStripBuffersOutOfMemory = status_code(kResampleMemoryError);

// Plane pixel = sample `channel` (0 to 2); when scaled, times 1/65535 (single precision).
// Both buffers need packed rows (6 x width and 4 x width bytes).
int rgb16_channel_to_planar_f(const ImageBuffer& image, const ImageBuffer& plane, int channel,
                              bool scaled);

// Sample `channel` = the plane value rounded to the nearest integer within 0 to 65535; the
// other samples are kept. When scaled the plane is first multiplied by 65535 in place (the
// caller's plane changes). With `neutral_highlights`, pixels whose channel 0 then holds 65535
// get 32768 in channels 1 and 2. Packed rows as above.
int planar_f_to_rgb16_channel(const ImageBuffer& plane, const ImageBuffer& image, int channel,
                              bool scaled, bool neutral_highlights);

// Plane pixels = their channel samples, divided by `scale` (times its single-precision
// reciprocal; it must be above 0). Any row bytes large enough for the width.
int rgb16_to_planar_f3(const ImageBuffer& image, const ImageBuffer& red, const ImageBuffer& green,
                       const ImageBuffer& blue);
int rgb16_to_planar_f3_scaled(const ImageBuffer& image, const ImageBuffer& red,
                              const ImageBuffer& green, const ImageBuffer& blue, float scale);

// Samples = plane values times `scale` (0 or below counts as 1), rounded to the nearest integer
// within 0 to 65535. One row-bytes value serves the three planes.
int planar_f3_to_rgb16(uint64_t width, uint64_t height, uint64_t plane_row_bytes,
                       uint64_t rgb_row_bytes, const float* red, const float* green,
                       const float* blue, uint16_t* image);
int planar_f3_to_rgb16_scaled(uint64_t width, uint64_t height, uint64_t plane_row_bytes,
                              uint64_t rgb_row_bytes, const float* red, const float* green,
                              const float* blue, uint16_t* image, float scale);

// One row of that: `width` pixels from three float rows, times `scale` as given, into
// interleaved samples; on the calling thread, for callers that make the rows themselves.
void planar_f3_row_to_rgb16(const float* red, const float* green, const float* blue, int64_t width,
                            float scale, uint16_t* row);

// Interleaves three planes of 16-bit samples (sizes from the red plane); in row bands only
// when `parallel` is set.
int planar16_3_to_rgb16(const ImageBuffer& red, const ImageBuffer& green, const ImageBuffer& blue,
                        const ImageBuffer& image, bool parallel);

// The luminance of a buffer of 1.15 fixed-point X, Y, Z samples (32768 is 1.0) as floats:
// Y of 32768 or more gives 1.0, else Y / 32768 + 1/65535. On the calling thread; packed rows.
int xyz16_luminance_to_planar_f(const ImageBuffer& xyz, const ImageBuffer& plane);

// Gives every pixel of the XYZ buffer the luminance of the plane and keeps its chromaticity
// (x, y); components above 1.0 are written as 1.0. A pixel without chromaticity or with a new
// luminance of 0 becomes black. On the calling thread; packed rows.
int planar_f_luminance_to_xyz16(const ImageBuffer& plane, const ImageBuffer& xyz);
