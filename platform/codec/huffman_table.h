#pragma once

#include <cstdint>

// One JPEG Huffman table (DHT): the code counts and symbols as stored, and the decoding tables
// derived from them (T.81 F.2.2.3) with an 8-bit look-ahead.
struct ljpeg_huffman_table {
  uint8_t bits[17];      // bits[l]: codes of length l; bits[0] is 0
  uint8_t huffval[256];  // symbols in code order
  uint16_t mincode[17];
  int32_t maxcode[18];  // -1 where a length has no code; maxcode[17] ends every search
  int16_t valptr[17];
  int32_t lookahead_bits[256];  // code length for an 8-bit prefix, 0 when longer than 8
  int32_t lookahead_value[256];
};

// True when the code-length counts bits[1..16] do not form a prefix code (more codes of some
// length than the shorter ones leave room for).
bool huffman_counts_oversubscribed(const uint8_t bits[17]);

// Derives the decoding tables from bits and huffval; false for counts that do not form a
// prefix code.
bool ljpeg_build_huffman_table(ljpeg_huffman_table* table);
