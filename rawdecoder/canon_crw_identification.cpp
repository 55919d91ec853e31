/*
 * Reads the header length, hands the file from there to its end to the CIFF heap reader, then sets
 * the raw loader if the make is "Canon" and the raw width is not 0.
 */
#include "rawdecoder/canon_crw_identification.h"

#include <cstring>

#include "rawdecoder/ciff_heap.h"
#include "rawdecoder/file_view.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"

void identify_canon_crw(_QVImageInfo* info) {
  const int64_t header_length = file_reader_at(info, 2, info->order).u32();
  info->data_offset = header_length;
  read_ciff_heap(info, header_length, int64_t(file_view(info).size()) - header_length);
  if (std::strcmp(info->make, "Canon") == 0 && info->raw_width != 0) {
    info->load_raw = load_canon_crw_raw;
  }
}
