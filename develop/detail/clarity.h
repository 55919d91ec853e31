#pragma once

#include <cstdint>

#include "develop/detail/sharpening_planes.h"
#include "platform/imaging/image_buffer.h"

// Clarity: local contrast of the midtones of a lightness plane (0..1), raised for a positive
// `amount` (the setting / 100) and lowered for a negative one. The local mean is three box
// blurs, vertical then horizontal, of the plane quantised to 8 bits; the box side grows with
// the amount (radius 40 |amount| + 30 pixels, times `preview_scale` when below 1).
// Types 0, 1, 2 blend a detail layer centred on 0.5 over the plane (overlay, soft light, hard
// light; swapped for a negative amount) and fade it in over a tonal range of the plane; type 3
// adds the detail itself, weighted towards the midtones.

inline constexpr int32_t kClarityTypeLast = 3;

// destination = the clarity of source; the planes are of one size and distinct.
void clarity_filter(int32_t type, const SharpenPlane& source, SharpenPlane& destination,
                    float amount, float preview_scale);

// Clarity alone on channel 0 of a packed 16-bit Lab image, in place. Nothing happens for a type
// above kClarityTypeLast or an amount of 0. Returns 0, or kStripBuffersOutOfMemory with the
// image unchanged.
int64_t apply_clarity_stage(const ImageBuffer& image, int32_t type, float amount,
                            float preview_scale);
