#pragma once

#include <span>

#include "platform/imaging/image_buffer.h"

// Richardson-Lucy deconvolution of a float plane for `iterations` steps with the separable
// kernel profile x profile (the profile has odd length and sums to 1), samples beyond the
// edges repeating the edge. Source and destination have the same size and must not overlap.
// The whole plane is one problem, cut into row bands per pass, so the result does not depend
// on the number of threads. Returns 0; kExportMemoryError for an empty plane or no memory;
// kResampleBufferSizeMismatch or kResampleInvalidParameter for unusable arguments.
int rlDeconvolvePlanarf(const ImageBuffer& source, const ImageBuffer& destination,
                          std::span<const float> profile, int iterations);
