#pragma once

#include "platform/imaging/image_buffer.h"

// Removes fine-grained noise from one packed float plane in place: an undecimated (a trous)
// wavelet decomposition into five detail levels and a low-pass residual, each detail level
// soft-thresholded by `strength` (in the plane's value units) times a factor that falls with
// the level, then summed back. `scratch1` and `scratch2` hold at least width x height floats
// each; their contents are overwritten. With strength 0 the plane comes back up to rounding.
// Returns 0, or -1 (plane unchanged) when the plane is not packed, a scratch plane is too
// small, or memory runs out. Rows are cut into bands; the result does not depend on the cut.
int wavelet_denoise_plane(const ImageBuffer& plane, const ImageBuffer& scratch1,
                          const ImageBuffer& scratch2, float strength);
