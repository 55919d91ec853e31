#pragma once

struct _QVImageInfo;

// The rules for the maker's own DNGs, run by the DNG make rules once the raw image is chosen:
// white level 65535 with the difference as ISO exposure, the back named by its pixel count,
// the preview's orientation, and the camera matrix and low-saturation input profiles.
void apply_hasselblad_dng_rules(_QVImageInfo* info);

// The rules for TIFF-based Hasselblad and Imacon files without a DNG version: 3FR and FFF files
// with DNG colour tags, older FFF files and Flextight scans, and Imacon FFF files. Ends with
// the back's white-balance presets and identification_complete.
void apply_hasselblad_rules(_QVImageInfo* info);
