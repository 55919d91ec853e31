#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of Sony's single-frame raw data into cfa_pix. Each validates the geometry, the room in
// cfa_pix and the bytes the file holds before it writes; failures go to error_code, a cancel
// request stops it between rows.

// SRF files: 16-bit big-endian rows scrambled with the key stream, whose key a scrambled header
// at a fixed place gives; the masked columns left of left_margin give the black level.
void load_sony_srf_raw(_QVImageInfo* info);

// ARW1: a column-ordered stream of variable-length differences (even rows of a column, then
// the odd ones), columns from the right.
void load_sony_arw1_raw(_QVImageInfo* info);

// ARW2: rows of 16-byte blocks, each 16 samples of one colour as an 11-bit maximum and minimum
// with 7-bit deltas, linearised through the tone curve sony_curve gives.
void load_sony_arw2_raw(_QVImageInfo* info);

// Four-shot composites (ARQ): rows of four 16-bit samples a pixel (red, green, green, blue),
// written into full pixels of img_pix (raw_width x raw_height) with the mean of the greens. The
// composite then asks for the half-pixel re-centring of merged shots.
void load_sony_arq_raw(_QVImageInfo* info);

// The ARW2 tone curve: 4096 entries rising by 2^i between knots i and i + 1 of sony_curve.
void build_sony_arw2_curve(const uint16_t (&knots)[6], uint16_t (&curve)[4096]);
