#pragma once

#include <cstdint>

#include "rawdecoder/makernotes/nikon_maker_note.h"

struct _QVImageInfo;

// Reads an Olympus, OM System or Epson maker note found at base + offset into the record: the
// embedded thumbnail, as-shot white balance and presets, black levels, digital zoom, the sensor
// size factor, lens identification and focal range, serial number, the camera's shading switch
// and colour space, and (through the Image Processing sub-IFD) the sensor frames, bit depth,
// per-channel black levels and lens distortion. `order` is the caller's byte order, used by the
// bare directory layouts. A note whose header is not recognised is passed over. Reports nothing.
void read_olympus_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                             _QVImageInfo* info);
