#pragma once

#include <span>

#include "rawdecoder/record/image_info.h"

// Loaders of uncompressed and bit-packed CFA data, read row by row in file order into
// cfa_pix. Each validates the geometry, the room in cfa_pix and the bytes the file holds
// before it writes; failures go to error_code, a cancel request stops it between rows.

// Some sensors store dead photosites as 0: each becomes the mean of its same-colour
// neighbours two columns away, using neighbours already mended on its left.
void fill_zero_samples(std::span<uint16_t> row);

// 16-bit words and bytes.
void load_unpacked_16bit_raw(_QVImageInfo* info);
void load_unpacked_16bit_be_raw(_QVImageInfo* info);
void load_unpacked_16bit_zero_fill_raw(_QVImageInfo* info);
void load_unpacked_16bit_full_raw(_QVImageInfo* info);
void load_unpacked_16bit_mask_black_raw(_QVImageInfo* info);
void load_eight_bit_raw(_QVImageInfo* info);

// Samples packed into bytes: whole rows, 6- or 7-byte groups, 3-byte pairs.
void load_packed_12bit_rows_raw(_QVImageInfo* info);
void load_packed_12bit_le_stride_raw(_QVImageInfo* info);
void load_packed_14bit_le_stride_raw(_QVImageInfo* info);
void load_packed_12bit_le_raw(_QVImageInfo* info);
void load_olympus_e300_raw(_QVImageInfo* info);
void load_olympus_e300_zero_fill_raw(_QVImageInfo* info);

// Continuous bit streams over 32-bit words or 24-bit groups.
void load_packed_12bit_dword_le_raw(_QVImageInfo* info);
void load_packed_12bit_dword_le_raw_raw(_QVImageInfo* info);
void load_packed_12bit_dword_be_raw(_QVImageInfo* info);
void load_packed_14bit_dword_le_raw(_QVImageInfo* info);
void load_packed_24le_swapped_skip_raw(_QVImageInfo* info);
void load_packed_12bit_24le_swapped_raw(_QVImageInfo* info);
void load_packed_12bit_24le_swapped_fgetc_raw(_QVImageInfo* info);
