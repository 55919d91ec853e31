#pragma once

#include <cstdint>

struct _QVImageInfo;

// Loaders of Canon's CIFF (CRW) files.

// The coded data (blocks of 64 samples, two code trees from the set canon_crw_table names,
// optional low bits before them) into cfa_pix cropped to the image; the masked columns of the
// image's rows give black. A missing table set, a stored width that is not a multiple of 8 or
// data that end early fail with kLoaderDataError.
void load_canon_crw_raw(_QVImageInfo* info);
