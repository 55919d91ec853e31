#pragma once

#include <cstdint>

#include "rawdecoder/makernotes/nikon_maker_note.h"

struct _QVImageInfo;

// Mamiya backs: fixed white-balance presets, and the as-shot balance chosen by one byte of the
// maker note at base + offset (none when the byte names no preset).
void read_mamiya_maker_note(NoteBytes file, int64_t base, uint32_t offset, _QVImageInfo* info);
