// The record of arbitrary bytes read as a TIFF file: the IFD chain at the header's offset with
// its sub-IFDs, EXIF, GPS and maker notes, as identification reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

// Fills `info`, cleared here, from `bytes`; the caller releases it. False for empty bytes (the
// record is cleared all the same). The record keeps no pointer to the bytes.
inline bool read_tiff_chain_record(const std::vector<uint8_t>& bytes, _QVImageInfo& info) {
  clear_image_info(&info);
  if (bytes.empty()) return false;
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  read_tiff_file(0, &info);
  info.file_bytes = nullptr;
  info.file_bytes_size = 0;
  return true;
}
