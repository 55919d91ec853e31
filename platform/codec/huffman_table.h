#pragma once

#include <cstdint>

// Bits of look-ahead in a table's fast path: codes up to this long, and with their extra bits
// when both fit, are decoded by one lookup.
inline constexpr int kHuffmanLookupBits = 12;

// What the next kHuffmanLookupBits bits of the stream decode to.
struct ljpeg_huffman_lookup {
  uint8_t code_length = 0;  // 0 when the code is longer than the look-ahead (or no code)
  uint8_t symbol = 0;
  // Code plus difference bits when the symbol is a difference category (0 to 15) and both lie
  // in the look-ahead, else 0; `difference` is the value they code.
  uint8_t total_length = 0;
  int16_t difference = 0;
};

// The signed value of the `category` bits that follow a difference's code (T.81 F.2.2.1):
// values in the lower half of the range are negative.
inline int32_t ljpeg_extend_difference(int32_t bits, int category) {
  if (category == 0) return 0;
  return bits < (1 << (category - 1)) ? bits - ((1 << category) - 1) : bits;
}

// One JPEG Huffman table (DHT): the code counts and symbols as stored, and the decoding tables
// derived from them (T.81 F.2.2.3) with a look-ahead over the next kHuffmanLookupBits bits.
struct ljpeg_huffman_table {
  uint8_t bits[17];      // bits[l]: codes of length l; bits[0] is 0
  uint8_t huffval[256];  // symbols in code order
  uint16_t mincode[17];
  int32_t maxcode[18];  // -1 where a length has no code; maxcode[17] ends every search
  int16_t valptr[17];
  ljpeg_huffman_lookup lookup[1 << kHuffmanLookupBits];
};

// True when the code-length counts bits[1..16] do not form a prefix code (more codes of some
// length than the shorter ones leave room for).
bool huffman_counts_oversubscribed(const uint8_t bits[17]);

// Derives the decoding tables from bits and huffval; false for counts that do not form a
// prefix code.
bool ljpeg_build_huffman_table(ljpeg_huffman_table* table);
