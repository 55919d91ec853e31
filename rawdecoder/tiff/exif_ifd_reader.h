#pragma once

#include <cstdint>

struct _QVImageInfo;

// Reads the EXIF IFD at base + ifd_offset, in the record's byte order, into the record's EXIF
// fields (exposure, sensitivity, dates, lens and owner texts, the user comment, the CFA
// pattern) and hands its maker note to the reader for the camera's maker. Offsets in the IFD
// count from base; the bytes are the record's file view. Reports nothing.
void read_exif_ifd(int64_t base, uint32_t ifd_offset, _QVImageInfo* info);
