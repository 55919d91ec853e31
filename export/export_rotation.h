#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// Rotation of a whole image by an arbitrary angle (the stand-in for the platform's rotations):
// the source turns about its centre, which lands on the destination's centre; destination
// pixels that the turned source does not cover get the background, and near the source's
// edges its pixels blend with it. Samples are interpolated with a Lanczos 3 kernel, or Lanczos
// 5 for high-quality resampling. `radians` turns counter-clockwise as seen on screen, so a
// clockwise turn by d degrees is d x pi / -180. Rows are computed in parallel; the result
// does not depend on the number of bands. Results: 0, or kImagingNullPointer /
// kImagingSizeMismatch with nothing written.

// Four 8-bit channels a pixel (alpha first); each channel rounded and held to 0..255.
int rotateArgb8888(const ImageBuffer& source, const ImageBuffer& destination, float radians,
                    const uint8_t background[4], bool high_quality);

// One plane of floats.
int rotatePlanarf(const ImageBuffer& source, const ImageBuffer& destination, float radians,
                   float background, bool high_quality);
