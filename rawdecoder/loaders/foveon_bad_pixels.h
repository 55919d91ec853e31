#pragma once

#include <cstdint>

#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/record/image_info.h"

// Repairs of the listed bad pixels (foveon_bad_pixels, row then column in stored-image
// coordinates, made relative to the planes by `left`, `top`; entries outside the planes are
// skipped). Both stop at a cancel request (kLoaderCancelled).

// The older cameras': edge pixels copy or average their row neighbours; an interior pixel
// takes the mean of its four neighbours that are not themselves waiting for repair.
void repair_sd_bad_pixels(_QVImageInfo* info, const FoveonPlanes& planes, uint64_t left,
                          uint64_t top);

// The TRUE-engine cameras': interior pixels are repaired per plane, only the planes whose value
// lies outside [black, 4095 - black] (all three when none does) being replaced by their
// neighbours' mean, the others smoothed with them.
void repair_true_bad_pixels(_QVImageInfo* info, const FoveonPlanes& planes, uint64_t left,
                            uint64_t top, uint16_t black);
