#pragma once

#include "rawdecoder/record/image_info.h"

// The Phase One IIQ loaders. Each decodes only the visible area (height rows of width samples
// from top_margin, left_margin of the raw frame) into cfa_pix and then applies the back's sensor
// calibration. Data or tables that run past the file, and rows whose codes run past the raw
// data, are a data error.

// Error codes of the Phase One loaders besides the shared loader codes.
inline constexpr int32_t kPhaseOneRowBufferError = -2012;  // the row buffer cannot be allocated
// A buffer cannot be allocated, or the strip table names a row that ends before it starts or
// starts outside the raw data.
inline constexpr int32_t kPhaseOneStripError = -2014;

// Formats 0 to 2: 16-bit samples in the file's byte order, optionally mixed in pairs with the
// two-word row key at ph1_key_off.
void load_phase_one_raw(_QVImageInfo* info);

// Formats 3 to 5 and 8: per-row variable-length differences (the "C" encoding) found through
// the strip table, with the black tables applied.
void load_phase_one_compressed_raw(_QVImageInfo* info);

// Formats 6, 7 and 9 and above: per-row groups of eight coded samples (the "S" encoding).
void load_phase_one_compressed2_raw(_QVImageInfo* info);
