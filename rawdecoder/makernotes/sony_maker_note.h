#pragma once

#include <array>
#include <cstdint>
#include <span>

struct _QVImageInfo;

// Reads the Sony maker note, an IFD at base + offset in the caller's byte order `order`, from
// `file` (the file's bytes from position 0): the camera model identifier, the lens type, the
// multi-shot frame number and count, the camera's lens-correction switches (only cleared) and
// the thumbnail of the Minolta-style sub-IFD. Reports nothing.
void read_sony_maker_note(std::span<const uint8_t> file, int64_t base, uint32_t offset,
                          int16_t order, _QVImageInfo* info);

// Sony enciphers the multi-shot block byte by byte as x^3 mod 249; this inverts it (bytes
// 249 to 255 stay as they are).
const std::array<uint8_t, 256>& sony_decipher_table();
