#pragma once

#include "rawdecoder/image_info.h"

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
