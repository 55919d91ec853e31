#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// A film scan's RGB is stored as the scanner's software shows it, coded for display; the develop
// works on linear light.

// A Nikon Coolscan scan: the record the film-scanner loader reads.
bool isDisplayCodedScan(const _QVImageInfo& info);

// Converts the loaded img_pix (raw_width x raw_height interleaved 16-bit RGB) of a display-coded
// scan from the scan's own RGB profile, else from sRGB, to linear sRGB (linearSrgbProfile),
// in place; other records are left alone. False, with error_code set, when the buffer does not
// hold the frame or the conversion cannot be built.
bool lineariseDisplayCodedScan(_QVImageInfo* info);
