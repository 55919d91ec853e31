// The bit- and group-packed CFA loaders on small files described by a header of record fields
// (fuzz/row_loader_input.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/row_loader_input.h"
#include "rawdecoder/loaders/packed_loaders.h"

namespace {

constexpr LoadRawFn kLoaders[] = {
    load_packed_12bit_rows_raw,
    load_packed_12bit_le_stride_raw,
    load_packed_14bit_le_stride_raw,
    load_packed_12bit_le_raw,
    load_olympus_e300_raw,
    load_olympus_e300_zero_fill_raw,
    load_packed_12bit_dword_le_raw,
    load_packed_12bit_dword_le_raw_raw,
    load_packed_12bit_dword_be_raw,
    load_packed_14bit_dword_le_raw,
    load_packed_24le_swapped_skip_raw,
    load_packed_12bit_24le_swapped_raw,
    load_packed_12bit_24le_swapped_fgetc_raw,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_row_loader(data, size, kLoaders);
  return 0;
}
