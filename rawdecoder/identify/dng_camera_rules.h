#pragma once

#include "rawdecoder/record/image_info.h"

// Rules of DNG identification that depend on the camera, run after the raw image was taken.

// Fuji CFA DNGs: the sensor-format factor by model; fuji_width and top_margin 0.
void apply_dng_fuji_format(_QVImageInfo* info);

// Names, levels and preview orientation for DNGs of Imacon, Phase One, Leaf, Creo, Mamiya,
// Sinar, Kodak (make "EASTMAN") and SEITZ cameras (first matching make).
void apply_dng_make_rules(_QVImageInfo* info);

// Make and model from UniqueCameraModel when the file names neither (Ikonoskop, Blackmagic,
// Kinefinity, else make "DNG"), and the settings name of Canon cameras by model identifier.
void apply_dng_camera_names(_QVImageInfo* info);
