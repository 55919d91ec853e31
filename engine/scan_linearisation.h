#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// A film scan's RGB is stored as the scanner's software shows it, coded for display; a raw input
// profile describes linear camera RGB.

// A Nikon Coolscan scan: the record the film-scanner loader reads.
bool isDisplayCodedScan(const _QVImageInfo& info);

// Converts `pixels` packed 16-bit RGB pixels of the scan from its own RGB profile, else from
// sRGB, to linear sRGB (linearSrgbProfile), in place. False, the pixels untouched, when the
// conversion cannot be built.
bool decodeScanToLinear(const _QVImageInfo& info, uint16_t* rgb, uint64_t pixels);
