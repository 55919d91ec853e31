/*
 * Reads nothing and answers kNotHandled for any position it is given.
 */
#include "rawdecoder/tiff/nested_reader_seams.h"

NestedReadResult read_mrw_blocks(_QVImageInfo* /*info*/, int64_t /*position*/) {
  return NestedReadResult::kNotHandled;
}
