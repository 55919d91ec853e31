#pragma once

#include <cstdint>

struct _QVImageInfo;

// Tests on the sample data of headerless files whose size several cameras share. Each reads
// the file the record views; bytes past its end read as nothing (or zero).

// The PowerShot S2 IS writes A610-sized files: one of 100 bytes sampled from its data exceeds 15.
bool is_powershot_s2_data(const _QVImageInfo* info);

// E995 files end in a block rich in the bytes 0x00, 0x55, 0xAA and 0xFF.
bool is_e995_data(const _QVImageInfo* info);

// E2100 data: in each of the first 1024 12-byte groups certain bits are all set.
bool is_e2100_data(const _QVImageInfo* info);

// Files of 4775936 bytes: names the camera from two bytes of its data (Optio 33WR, E3200,
// E3700 or C740UZ); other codes leave the names.
void name_4775936_byte_camera(_QVImageInfo* info);

// The DiMAGE Z2 writes E4300-sized files whose last 424 bytes are not all zero.
bool is_dimage_z2_data(const _QVImageInfo* info);

// The byte order under which the 16-bit words at `offset` change more smoothly: big-endian
// (0x4D4D) when the little-endian reading is the rougher one, else little-endian.
int16_t guess_word_order(const _QVImageInfo* info, int64_t offset);
