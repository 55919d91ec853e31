#pragma once

#include "rawdecoder/record/image_info.h"

// The back's own sensor calibration, read from the block at meta_offset (meta_length bytes, none
// when 0) and applied in place to the visible area the Phase One loaders stored in cfa_pix:
// defect repair, flat-field gain grids and linearisation curves in the order of their entries,
// then the nearest row-dependent offset table, then the blend of the quadrant seams. A block
// that does not lie inside the file is a data error; entries whose data do not lie inside the
// block are passed over.
void apply_phase_one_calibration(_QVImageInfo* info);
