#pragma once

#include <cstdint>

struct _QVImageInfo;

// Walks the CIFF heap at [start, start + length) of the file and every heap nested in it, storing
// what the entries hold in the record: names, exposure and camera settings, sensor geometry,
// preview place, capture time, orientation, colour data and the CRW code-table set. Values
// read past the file's end are 0; a directory of 0 or more than 100 entries ends its heap.
// Answers whether the top directory was whole and how long its raw data is.
struct CiffFindings {
  bool directory_read = false;
  uint64_t raw_data_length = 0;  // the longest raw-data entry's; 0 when there is none
};
CiffFindings read_ciff_heap(_QVImageInfo* info, int64_t start, int64_t length);
