#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// Where the directory starts in the note.
inline constexpr int64_t kFujiNoteDirectoryAt = 12;

// Reads a Fuji maker note's directory, which stands at `position` in `file` (12 bytes into the
// note, after "FUJIFILM" and an offset) and is always little-endian: the white-balance setting
// as a light source, focus mode, EXR mode, the electronic-shutter flag and the dynamic-range
// settings, with the exposure the camera held back for an extended range (camera_edr_exp).
// Reads outside `file` see zeroes. The record's byte order is not touched.
void read_fuji_maker_note(std::span<const uint8_t> file, int64_t position, _QVImageInfo* info);
