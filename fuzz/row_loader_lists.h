#pragma once

#include <cstddef>
#include <iterator>

#include "rawdecoder/loaders/packed_loaders.h"

// The row loaders the fuzz targets drive, by family; the whole-load target numbers the
// unpacked ones first, then the packed ones.
inline constexpr LoadRawFn kUnpackedRowLoaders[] = {
    load_unpacked_16bit_raw,
    load_unpacked_16bit_be_raw,
    load_unpacked_16bit_zero_fill_raw,
    load_unpacked_16bit_full_raw,
    load_unpacked_16bit_mask_black_raw,
    load_eight_bit_raw,
};

inline constexpr LoadRawFn kPackedRowLoaders[] = {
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

inline constexpr size_t kRowLoaderCount =
    std::size(kUnpackedRowLoaders) + std::size(kPackedRowLoaders);

// Loader `index` (below kRowLoaderCount) in that numbering.
inline LoadRawFn row_loader_at(size_t index) {
  constexpr size_t unpacked = std::size(kUnpackedRowLoaders);
  return index < unpacked ? kUnpackedRowLoaders[index] : kPackedRowLoaders[index - unpacked];
}
