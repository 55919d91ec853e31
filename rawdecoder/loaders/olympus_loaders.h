#pragma once

#include "rawdecoder/record/image_info.h"

// The adaptive variable-length code of compressed Olympus ORF data (7 header bytes, then
// height rows of width samples, each predicted from its same-colour neighbours), followed,
// when the maker note gave per-channel black levels, by raising every colour to the highest
// of them. A stream that runs past the strip's bytes is a data error.
void load_olympus_compressed_raw(_QVImageInfo* info);

// Olympus C-series and SP 12-bit data, most significant bit first, as two fields: the even
// rows from data_offset, the odd rows from the next multiple of 2048 bytes after the first
// field's 3 x height x width / 4 bytes. The height must be even.
void load_olympus_cseries_raw(_QVImageInfo* info);
