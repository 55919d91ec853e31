#include "rawdecoder/tiff/nested_reader_seams.h"

NestedReadResult read_pentax_samsung_maker_note(int64_t /*base*/, int64_t /*offset*/,
                                                int16_t /*order*/, _QVImageInfo* /*info*/) {
  return NestedReadResult::kNotHandled;
}

NestedReadResult read_leaf_mos_metadata(int64_t /*base*/, int64_t /*offset*/,
                                        _QVImageInfo* /*info*/) {
  return NestedReadResult::kNotHandled;
}

NestedReadResult read_mrw_blocks(_QVImageInfo* /*info*/, int64_t /*position*/) {
  return NestedReadResult::kNotHandled;
}
