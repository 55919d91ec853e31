#pragma once

#include <cstdint>

struct _QVImageInfo;

// The RAF branch of format identification: the fixed header (versions, the embedded JPEG, the
// header directory, the raw section and its compression code), the raw section's TIFF
// structure with Fuji's raw IFD, then the embedded JPEG's TIFF structure, which names the
// camera and runs the Fuji identification rules.
void identify_fuji_raf(_QVImageInfo* info);

// The header directory at `offset` (values in the record's order): sizes, crops, sensor layout,
// the X-Trans pattern, white-balance presets and the maker's raw-data block, then the border
// trims that the camera's crop and aspect ratio give. A directory of more than 255 entries is
// not read.
void read_raf_header(int64_t offset, _QVImageInfo* info);
