#pragma once

#include <cstdint>

class ByteReader;

// Largest block one call decodes; callers' output buffers hold this many values.
inline constexpr int kKodakBlockMaxValues = 768;

// Decodes one Kodak difference-coded block at the reader's position: 4-bit length codes, then
// the variable-width differences. Writes `count` rounded up to a multiple of 4 values and
// returns 0; when a length code exceeds 12 the block is packed 12-bit data instead, read from
// the same start into `count` rounded up to a multiple of 8 values, and the result is 1.
// `count` is clamped to 0 .. kKodakBlockMaxValues; `out` holds kKodakBlockMaxValues values.
int decode_kodak_difference_block(int16_t* out, int count, ByteReader& in);
