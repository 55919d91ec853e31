#pragma once

#include "rawdecoder/identify/dng_loader_choice.h"
#include "rawdecoder/record/image_info.h"

// The DNG rules of TIFF identification, for a walk that found DNG tags (dng_img_data set,
// dng_version above 0): the largest main image is the raw image (sizes, trims, camera crop,
// CFA code, levels, as-shot white balance, loader), reduced-resolution images give the
// preview, then the camera rules and names, the camera's white-balance presets, the merging
// loaders of Pentax multi-shot sets, and identification_complete. A layout that cannot be loaded
// leaves its code in error_code, no loader and empty make and model. Returns the loader the raw
// image's layout chose (kNone when there is none), before a multi-shot set replaces it.
DngLoader apply_dng_rules(_QVImageInfo* info);
