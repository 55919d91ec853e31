#pragma once

#include <atomic>
#include <cstdint>

#include "lens/lens_results.h"
#include "platform/imaging/image_buffer.h"
#include "settings/lens_profile_params.h"

// The vignette corrections over packed interleaved 16-bit RGB (6 x width bytes a row). The
// destination, of the source's size, receives the source less `black` (0: none; samples
// below it become 0) times a radial gain; r is the distance from the record's centre over
// the distance to the farthest image corner. Each returns a LensResult; `cancel` (non-zero:
// stop) may be null.

// A lens profile's or the camera's FixVignetteRadial polynomial 1 + k0 r^2 + ... + k4 r^10,
// its coefficients scaled to sum to 0.7 so the farthest corner gains 1.7: the record gives
// the shape of the fall-off. All-zero coefficients are nothing to do; coefficients that sum
// to (nearly) nothing, are not finite, or a centre outside the image fail.
LensResult apply_lens_profile_vignette(const ImageBuffer& source, const ImageBuffer& destination,
                                       const _LCP_VignetteParams* params, uint16_t black,
                                       const std::atomic<int32_t>* cancel);

// The user's vignette: coefficients[0..2] hold amount, midpoint and radius, center the
// centre. Amount 0 is nothing to do.
LensResult apply_manual_vignette(const ImageBuffer& source, const ImageBuffer& destination,
                                 const _LCP_VignetteParams* params, uint16_t black,
                                 const std::atomic<int32_t>* cancel);

// The manual vignette's gain at squared normalised radius x.
double manual_vignette_gain(double amount, double midpoint, double radius, double x);
