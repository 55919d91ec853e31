/*
 * Turns a JPEG table's code counts and symbols into decoding tables: per-length code ranges for a
 * bit-by-bit search, and a direct lookup for short codes. Counts are checked first, since the
 * later steps index arrays by the codes they yield.
 */
#include "platform/codec/huffman_table.h"

#include <algorithm>
#include <iterator>

bool huffman_counts_oversubscribed(const uint8_t bits[17]) {
  uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    code = (code << 1) + bits[length];
    // Two codes of length 1 fill the space (2 > 2 is false); three overflow it.
    if (code > (uint32_t{1} << length)) return true;
  }
  return false;
}

bool ljpeg_build_huffman_table(ljpeg_huffman_table* table) {
  if (huffman_counts_oversubscribed(table->bits)) return false;
  uint8_t huffsize[257];
  uint16_t huffcode[257];
  int count = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table->bits[length]; ++i) {
      // Valid counts can still exceed the 256 symbols huffval holds.
      if (count >= 256) return false;
      huffsize[count++] = static_cast<uint8_t>(length);
    }
  }
  // The zero ends the loop below, at once for an empty table.
  huffsize[count] = 0;

  uint32_t code = 0;
  int size = huffsize[0];
  for (int p = 0; huffsize[p];) {
    while (huffsize[p] == size) huffcode[p++] = static_cast<uint16_t>(code++);
    code <<= 1;
    ++size;
  }

  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    if (table->bits[length]) {
      table->valptr[length] = static_cast<int16_t>(p);
      table->mincode[length] = huffcode[p];
      p += table->bits[length];
      table->maxcode[length] = huffcode[p - 1];
    } else {
      // Below every code, so a search passes this length.
      table->maxcode[length] = -1;
    }
  }
  table->maxcode[17] = 0xFFFFF;

  std::fill(std::begin(table->lookup), std::end(table->lookup), ljpeg_huffman_lookup{});
  p = 0;
  for (int length = 1; length <= kHuffmanLookupBits; ++length) {
    for (int i = 0; i < table->bits[length]; ++i, ++p) {
      const int spare = kHuffmanLookupBits - length;
      // Code 101 fills entries 2560 to 3071. With symbol 2, prefix 2688 has extra bits 01, giving
      // difference -2 and total length 5.
      const int first = huffcode[p] << spare;
      const int last = first | ((1 << spare) - 1);
      const uint8_t symbol = table->huffval[p];
      for (int prefix = first; prefix <= last; ++prefix) {
        ljpeg_huffman_lookup& entry = table->lookup[prefix];
        entry.code_length = static_cast<uint8_t>(length);
        entry.symbol = symbol;
        if (symbol < 16 && symbol <= spare) {
          const int raw = (prefix >> (spare - symbol)) & ((1 << symbol) - 1);
          entry.total_length = static_cast<uint8_t>(length + symbol);
          entry.difference = static_cast<int16_t>(ljpeg_extend_difference(raw, symbol));
        }
      }
    }
  }
  return true;
}
