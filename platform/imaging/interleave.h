#pragma once

#include "platform/imaging/image_buffer.h"

// Packs three planes of unsigned 16-bit samples into interleaved red, green, blue pixels. The
// planes may be one and the same buffer (a grey image spread to RGB). Every buffer has the
// destination's height and width and an even row length of at least 2 x width bytes (planes)
// or 6 x width bytes (destination). Returns kImagingNoError, or an error with nothing written.
int convert_planar16u_to_rgb16u(const ImageBuffer& red, const ImageBuffer& green,
                                const ImageBuffer& blue, const ImageBuffer& dest);
