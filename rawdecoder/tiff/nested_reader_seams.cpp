#include "rawdecoder/tiff/nested_reader_seams.h"

NestedReadResult read_leaf_mos_metadata(int64_t /*base*/, int64_t /*offset*/,
                                        _QVImageInfo* /*info*/) {
  return NestedReadResult::kNotHandled;
}

NestedReadResult read_mrw_blocks(_QVImageInfo* /*info*/, int64_t /*position*/) {
  return NestedReadResult::kNotHandled;
}
