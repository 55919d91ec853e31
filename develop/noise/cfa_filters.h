#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// Hot and dead pixel suppression on a 2 x 2 CFA plane (`height` rows of `width` samples): reads
// `cfa_pix` and writes each replaced sample, the lower mean of its two middle same-colour
// neighbours, into `filtered_cfa_pix`; other samples of that plane are left as they are.
// Levels 0 (most sensitive) to 6; any other level switches its test off. Decisions read only
// the unfiltered plane, so any band split gives the same result. A plane smaller than its
// geometry sets `error_code` to kLoaderOutputTooSmall and filters nothing.
void cfa_hot_dead_filter(_QVImageInfo* info, int32_t hotLevel, int32_t deadLevel);

// Evens out the green level of the four row phases (row number modulo 4) of the active area
// and a two-sample margin, in place on `cfa_pix`: the phase with the largest summed green mean
// keeps its values, the others are raised towards it (clipped to `white`) when they fall short
// by more than about one part in 4094. Red and blue samples are left alone.
void cfa_pattern_filter(_QVImageInfo* info, uint16_t white);

// Blurs each of the four colour phases of the active area and its two-sample margin slightly
// (a 3 x 3 Gaussian of about 0.45 samples), in place on `cfa_pix`; the outermost samples of
// each phase are kept.
void cfa_soft_look_filter(_QVImageInfo* info);
