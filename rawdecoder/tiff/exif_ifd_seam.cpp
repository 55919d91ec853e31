/*
 * Stub that reads nothing and answers kNotHandled to each call.
 */
#include "rawdecoder/tiff/exif_ifd_seam.h"

ExifIfdResult read_exif_ifd(int64_t /*base*/, uint32_t /*offset*/, _QVImageInfo* /*info*/) {
  return ExifIfdResult::kNotHandled;
}
