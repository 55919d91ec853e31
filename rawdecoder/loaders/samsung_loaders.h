#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of Samsung SRW compressed data into cfa_pix (raw_width x raw_height at the stride
// `width`, which must not be narrower). Each checks the geometry, its output buffer and the
// bytes the file holds before it writes; data that runs past the file, a sample beyond
// bits_per_sample, a prediction from rows that do not exist or a length beyond its bound store
// kLoaderDataError and decoding goes on where the format allows it. Cancellation is polled
// between rows.

// Rows found through a table of 32-bit little-endian offsets from data_offset (the table is at
// strip_offsets[0]), each row blocks of 16 with a direction bit and four adjustable
// difference lengths.
void load_samsung_v1_raw(_QVImageInfo* info);

// One bit stream of Huffman-coded differences (a fixed table of 14 codes) at data_offset;
// the first two columns chain down the rows of each parity.
void load_samsung_v2_raw(_QVImageInfo* info);

// Rows aligned to 16 bytes after a 16-byte header whose version and selector choose the
// header decoder (motion-predicted blocks of 16 with per-colour length histories) or the
// option-byte decoder (prediction modes, carried lengths and an optional magnitude scale).
void load_samsung_v3_raw(_QVImageInfo* info);
