#include "rawdecoder/loaders/flat_huffman_table.h"

namespace {

uint8_t table_byte(std::span<const uint8_t> table, uint64_t index) {
  return index < table.size() ? table[index] : 0;
}

}  // namespace

HeapArray<uint16_t> make_huffman_table(std::span<const uint8_t> table) {
  int longest = 0;
  for (int length = 1; length <= 16; ++length) {
    if (table_byte(table, length - 1)) longest = length;
  }
  const uint64_t entries = uint64_t{1} << longest;
  HeapArray<uint16_t> decode = heap_array_zeroed<uint16_t>(1 + entries);
  if (!decode) return decode;
  decode[0] = static_cast<uint16_t>(longest);
  uint64_t next = 1;
  uint64_t symbol = 16;
  for (int length = 1; length <= longest; ++length) {
    for (int i = 0; i < table_byte(table, length - 1); ++i, ++symbol) {
      const uint16_t entry = static_cast<uint16_t>(length << 8 | table_byte(table, symbol));
      for (uint64_t j = 0; j < (uint64_t{1} << (longest - length)) && next <= entries; ++j) {
        decode[next++] = entry;
      }
    }
  }
  return decode;
}
