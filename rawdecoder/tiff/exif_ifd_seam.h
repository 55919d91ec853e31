#pragma once

#include <cstdint>

struct _QVImageInfo;

enum class ExifIfdResult {
  kRead,
  kNotHandled,  // no EXIF IFD reader is linked in yet: nothing was read
};

// Reads the EXIF IFD at base + offset (in the record's byte order) into the record's EXIF
// fields and hands its maker note to the maker-note readers. The stream is left wherever the
// reader stopped. Until the EXIF reader exists this reads nothing and says so.
ExifIfdResult read_exif_ifd(int64_t base, uint32_t offset, _QVImageInfo* info);
