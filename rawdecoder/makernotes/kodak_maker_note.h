#pragma once

#include <cstdint>

#include "rawdecoder/makernotes/nikon_maker_note.h"

struct _QVImageInfo;

// Reads a Kodak maker note at base + offset in the record's byte order (some EasyShare models
// give their own): the as-shot white balance, and from its sub-IFD the raw size, the CFA
// pattern and the crop trims. Reports nothing; the record's byte order is left as it was.
void read_kodak_maker_note(NoteBytes file, int64_t base, uint32_t offset, _QVImageInfo* info);
