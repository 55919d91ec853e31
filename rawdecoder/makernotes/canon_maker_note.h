#pragma once

#include <cstdint>

struct _QVImageInfo;

// Reads a Canon maker note, the directory at base + offset whose values are in the byte order
// `order` (0x4949 little-endian, anything else big-endian), into the record: exposure settings,
// lens data, white balance, identity strings, the model identifier, sensor geometry, levels and
// the camera's lens-correction switches, reading the record's file view. Reports nothing.
void read_canon_maker_note(int64_t base, uint32_t offset, int order, _QVImageInfo* info);
