#pragma once

#include <cstdint>
#include <vector>

#include "rawdecoder/record/image_info.h"

// Lends `bytes` to the record as the file an opening step reads (the caller keeps them alive).
inline void lend_file_bytes(_QVImageInfo* info, const std::vector<uint8_t>& bytes) {
  info->file_bytes = bytes.data();
  info->file_bytes_size = bytes.size();
}

// A record as an open entry hands it to identification: cleared, with the opening and the
// identification defaults. Its heap members are released with it.
struct DefaultedRecord {
  DefaultedRecord() {
    clear_image_info(&info);
    set_opening_defaults(&info);
    set_identification_defaults(&info);
  }
  ~DefaultedRecord() { release_image_info(&info); }
  DefaultedRecord(const DefaultedRecord&) = delete;
  DefaultedRecord& operator=(const DefaultedRecord&) = delete;

  _QVImageInfo info;
};
