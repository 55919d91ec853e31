#pragma once

#include "rawdecoder/record/image_info.h"

// Kodak's raw codings. Every loader checks the frame against its output buffer and the bytes
// the file holds before it writes; data that run past the file's end are a data error
// (kLoaderDataError), never a partly black image.

// 8-bit samples through the file's tone curve, raw_width bytes a row from data_offset; columns
// outside the image (left_margin, width) average into `black` (0 for the DC2x models).
void load_eight_bit_curve_raw(_QVImageInfo* info);

// Compression 262: a predictive Huffman code of 8-bit values in strips of 32 rows, each strip
// at the offset a big-endian table at data_offset gives; values go through the tone curve.
void load_kodak_262_raw(_QVImageInfo* info);

// Compression 65000, CFA: rows in difference-coded blocks of up to 256 samples through the
// tone curve.
void load_kodak_65000_raw(_QVImageInfo* info);

// Compression 65000, RGB: blocks of up to 256 pixels of three 12-bit colours into `image`.
void load_kodak_rgb_raw(_QVImageInfo* info);

// Compression 65000, YCbCr: row pairs in blocks of up to 128 columns, converted to RGB
// through the tone curve into `image`.
void load_kodak_ycbcr_raw(_QVImageInfo* info);

// The DC40 and DC50 RADC code: groups of four rows, three colour planes coded with 18 fixed
// code trees and per-group multipliers; `maximum` 10000.
void load_kodak_radc_raw(_QVImageInfo* info);

// The DC120's uncompressed data: 848-byte rows, each rotated by a shift that depends on the
// row; `maximum` 255.
void load_kodak_dc120_raw(_QVImageInfo* info);
