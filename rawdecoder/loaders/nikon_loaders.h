#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of Nikon NEF data (and the packed 12-bit layout other makers share). Each validates
// the geometry, the room in its output buffer and the bytes the file holds before it writes;
// failures go to error_code, a cancel request stops it between rows.

// Nikon Huffman data of one fixed code, decoded through the linearisation curve at
// curve_offset (older compressed files).
void load_nikon_fixed_tree_raw(_QVImageInfo* info);

// Nikon Huffman data, lossless or lossy, 12 or 14 bits: the code table follows the header's
// version (lossy files change tables at a split row), the curve the header's layout.
void load_nikon_compressed_raw(_QVImageInfo* info);

// The small raw: 12-bit luma and 4:2:2 chroma, converted to linear RGB in img_pix.
void load_nikon_yuv_raw(_QVImageInfo* info);

// 12-bit samples packed most significant bit first; with compression 34713 a pad byte follows
// every 10 samples, and Olympus makes and "E" models store the even rows before the odd ones.
void load_packed_12bit_raw(_QVImageInfo* info);

// 12-bit samples in 12-byte groups, the even rows from data_offset, the odd rows from the
// middle of the file; the height must be even and the width at most 3072. A file shorter than
// its layout is a data error.
void load_nikon_e2100_raw(_QVImageInfo* info);
