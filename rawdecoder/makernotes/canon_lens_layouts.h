#pragma once

#include "rawdecoder/makernotes/canon_lens_block.h"

struct _QVImageInfo;

// The layouts of the Canon lens-correction block, each reading its tables into the record's
// warp and vignette records (and some into its camera correction flags). A table a layout
// cannot use leaves what the record holds for it.

// 66 bytes: one distortion table of seven interleaved samples.
void read_canon_lens_distortion_only(const CanonLensBlock& block, _QVImageInfo* info);
// 472 bytes: interleaved distortion, chromatic-aberration and vignetting tables.
void read_canon_lens_interleaved(const CanonLensBlock& block, _QVImageInfo* info);
// 968, 1004 and 1012 bytes: 32-bit samples of radius and delta or level.
void read_canon_lens_deltas(const CanonLensBlock& block, _QVImageInfo* info);
// 116, 452 to 460, 612 and 632 bytes: columns of 6 or 15 numbers; rescales the crop factor.
void read_canon_lens_short_columns(const CanonLensBlock& block, _QVImageInfo* info);
// 1334 bytes of the models 0x804, 0x805 and 0x808: counted columns, radii over a constant.
void read_canon_lens_model_columns(const CanonLensBlock& block, _QVImageInfo* info);
// 632 and 1334 bytes: six-sample columns after the camera's correction switches.
void read_canon_lens_six_sample_columns(const CanonLensBlock& block, _QVImageInfo* info);
// 1100, 1334 and 1500 bytes of the two model sets: switches, then counted or six-sample columns.
void read_canon_lens_model_set_columns(const CanonLensBlock& block, bool set_b, _QVImageInfo* info);
