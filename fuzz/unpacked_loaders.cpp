// The 16-bit word and 8-bit CFA loaders on small files described by a header of record fields
// (fuzz/row_loader_input.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/row_loader_input.h"
#include "rawdecoder/loaders/packed_loaders.h"

namespace {

constexpr LoadRawFn kLoaders[] = {
    load_unpacked_16bit_raw,
    load_unpacked_16bit_be_raw,
    load_unpacked_16bit_zero_fill_raw,
    load_unpacked_16bit_full_raw,
    load_unpacked_16bit_mask_black_raw,
    load_eight_bit_raw,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_row_loader(data, size, kLoaders);
  return 0;
}
