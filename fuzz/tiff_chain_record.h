// The record of arbitrary bytes read as a TIFF file: the IFD chain at the header's offset with
// its sub-IFDs, EXIF, GPS and maker notes, as identification reads it.
#pragma once

#include <cstdio>
#include <vector>

#include "rawdecoder/image_info.h"
#include "rawdecoder/stream_reader.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

// Fills `info`, cleared here, from `bytes`; the caller releases it. False when no stream could
// be opened on the bytes (the record is cleared all the same).
inline bool read_tiff_chain_record(std::vector<uint8_t>& bytes, _QVImageInfo& info) {
  clear_image_info(&info);
  if (bytes.empty()) return false;
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (stream == nullptr) return false;
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  info.ifp = stream;
  info.order = static_cast<int16_t>(read_u16(stream, kByteOrderIntel));
  read_u16(stream, info.order);
  read_tiff_ifd_chain(0, read_u32(stream, info.order), &info);
  std::fclose(stream);
  info.ifp = nullptr;
  return true;
}
