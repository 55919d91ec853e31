#pragma once

#include <cstdint>

#include "rawdecoder/makernotes/nikon_maker_note.h"

struct _QVImageInfo;

// Reads the lens model name (tag 0x0051) of a Panasonic maker note whose directory stands at
// base + offset, in `order`, into lens_model, without its trailing blanks. Reports nothing.
void read_panasonic_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                               _QVImageInfo* info);
