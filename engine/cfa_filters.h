#pragma once

#include <cstdint>

#include "rawdecoder/image_info.h"

// Hot and dead pixel suppression on a 2 x 2 CFA plane (`height` rows of `width` samples): reads
// `cfa_pix` and writes each replaced sample, the lower mean of its two middle same-colour
// neighbours, into `filtered_cfa_pix`; other samples of that plane are left as they are.
// Levels 0 (most sensitive) to 6; any other level switches its test off. Decisions read only
// the unfiltered plane, so any band split gives the same result. A plane smaller than its
// geometry sets `error_code` to -1 and filters nothing.
void cfa_hot_dead_filter(_QVImageInfo* info, int32_t hotLevel, int32_t deadLevel);
