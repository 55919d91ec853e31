#pragma once

#include <cstdint>

#include "engine/processing_parameters.h"
#include "platform/imaging/image_buffer.h"

// Sharpening of the lightness channel of a 16-bit Lab image (channel 0 of three, packed rows)
// by the method `sharpenType` names, with that method's parameters. The planes and kernels are
// made per call; every pass works in row bands, so the image is the same on any number of
// threads.

// Whether the method of `p` has anything to do: a hybrid level above 0; otherwise a radius of
// at least 0.1 and, for unsharp mask, high pass and reveal, some amount.
bool sharpening_runs(const ProcessingParameters& p);

// Sharpens `image` in place, after clarity when `clarityAmount` is not 0, and only where the
// edge mask allows when `edgeMaskAmount` is above 0. Returns 0; kSharpenTypeInvalid for a
// high-pass or reveal variant, a clarity type or an edge-mask type outside its range;
// kStripBuffersOutOfMemory or a deconvolution's error when memory runs out. On any error the image
// is left as it was.
int64_t sharpen_lightness(const ImageBuffer& image, const ProcessingParameters& p);
