#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of Panasonic RW2 data. Each reads the file in blocks of 16384 bytes whose two parts
// are swapped at pana_shift; a block the file does not hold whole is a data error.

// The classic code: groups of 14 samples, each parity predicted from its last value.
void load_panasonic_raw(_QVImageInfo* info);
// 9 samples of 14 bits, or 10 of 12 bits, in each 16 bytes; rows start on a 16-byte unit.
void load_panasonic_packed14_raw(_QVImageInfo* info);
void load_panasonic_packed12_raw(_QVImageInfo* info);
// 11 samples in each 128 bits, with per-triple shift selectors, from pana_rw2_offset.
void load_panasonic_format6_raw(_QVImageInfo* info);
