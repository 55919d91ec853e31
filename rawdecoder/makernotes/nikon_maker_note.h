#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// Bytes of the file a maker note is read from: `bytes` hold the file from position `start` on.
// Reads outside them see zeroes, so a note whose offsets point elsewhere reads nothing there.
struct NoteBytes {
  std::span<const uint8_t> bytes;
  int64_t start = 0;
};

// Reads a Nikon maker note, found at base + offset, into the record: white balance (as-shot,
// presets, analog balance; the scrambled colour-balance block unscrambled with the camera's
// keystream), ISO, the compression kind, black level and curve position for the loaders, lens
// identification and name, focal data, serial number, Capture rotation and the camera's
// lens-correction switches. The newer layout ("Nikon" and an embedded TIFF header) and the
// older bare directory in the caller's byte order `order` are both read. Reports nothing; the
// record's byte order is left as it was.
void read_nikon_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                           _QVImageInfo* info);

