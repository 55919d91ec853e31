// The 16-bit word and 8-bit CFA loaders on small files described by a header of record fields
// (fuzz/row_loader_input.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/row_loader_input.h"
#include "fuzz/row_loader_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_row_loader(data, size, kUnpackedRowLoaders);
  return 0;
}
