#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of older cameras and backs whose samples follow layouts of their own. Each checks
// the geometry, the room in its output and the bytes the file holds before it writes; a file
// shorter than its layout is a data error.

// The Minolta RD175: 1481 stored rows of 768 bytes from its three sensors, scattered over a
// 986 x 1534 frame (every other stored box interpolated into two rows).
void load_minolta_rd175_raw(_QVImageInfo* info);

// The Casio QV-5700: rows of 3232 bytes holding 2576 10-bit samples in 5-byte groups.
void load_casio_qv5700_raw(_QVImageInfo* info);

// The Rollei text-header files: 10-byte groups of five direct 10-bit samples whose spare bits
// carry three more samples of the frame's last three eighths.
void load_rollei_raw(_QVImageInfo* info);

// Sinar IA backs: rows of bytes (scaled by 64) or of 16-bit words over the whole frame, less
// the back's dark frame when its black-reference file (sinar_br_file_name) holds one.
void load_sinar_ia_8bit_raw(_QVImageInfo* info);
void load_sinar_ia_16bit_raw(_QVImageInfo* info);

// The loader of a file variant that is known but not decoded: it reads nothing.
inline void load_null_raw(_QVImageInfo*) {}

// Older compact cameras that store the even rows as one field and the odd rows as a second.
// 10-bit rows raw_width bytes apart from the file's start, the second field at the next
// multiple of 4096 bytes; the height must be odd.
void load_packed_10bit_interlaced_raw(_QVImageInfo* info);
// 12-bit samples in 12-byte groups, the even rows from data_offset, the odd rows from the
// middle of the file; the height must be even and the width at most 3072.
void load_nikon_e2100_raw(_QVImageInfo* info);
// 16-bit rows of the image's top and bottom halves, interleaved; the height must be even.
void load_half_interleaved_16bit_raw(_QVImageInfo* info);

// Three-colour images without CFA in bands of 32 rows, each band red, green then blue rows of
// raw_width words, into image.
void load_banded_rgb_16bit_raw(_QVImageInfo* info);

// Finished pixels of three samples each, the whole stored frame in one run, into img_pix
// (scanners, converted files): 8-bit samples (bits_per_sample 8) times 257, 16-bit ones in
// the file's byte order.
void load_interleaved_rgb_raw(_QVImageInfo* info);
// The same, 16-bit samples whatever bits_per_sample says.
void load_rgb16_raw(_QVImageInfo* info);

// Older Canon PowerShots: 10-bit samples packed in little-endian 16-bit words, the whole
// stored frame read, its masked border averaged into black, dead (zero) photosites mended.
void load_canon_10bit_raw(_QVImageInfo* info);
