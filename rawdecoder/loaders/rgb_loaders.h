#pragma once

struct _QVImageInfo;

// Loaders of three-colour images without CFA. Each checks the geometry, the room in its output
// and the bytes the file holds before it writes; a file shorter than its layout is a data
// error.

// Bands of 32 rows, each band red, green then blue rows of raw_width words, into image.
void load_banded_rgb_16bit_raw(_QVImageInfo* info);

// Finished pixels of three samples each, the whole stored frame in one run, into img_pix
// (scanners, converted files): 8-bit samples (bits_per_sample 8) times 257, 16-bit ones in
// the file's byte order.
void load_interleaved_rgb_raw(_QVImageInfo* info);
// The same, 16-bit samples whatever bits_per_sample says.
void load_rgb16_raw(_QVImageInfo* info);
