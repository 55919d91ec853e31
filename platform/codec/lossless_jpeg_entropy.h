#pragma once

#include <cstdint>

#include "platform/codec/huffman_table.h"
#include "platform/codec/lossless_jpeg.h"

// Reading Huffman-coded data from a decoder state's bit buffer. Inline, as every sample of a
// frame passes through them; codes longer than the look-ahead take ljpeg_decode_long_code.

// The next n bits (0 to 16), consumed.
inline uint32_t ljpeg_take_bits(DecompressInfo* info, int n) {
  if (info->bits_in_buffer < n) ljpeg_fill_bit_buffer(info, n);
  info->bits_in_buffer -= n;
  return static_cast<uint32_t>((info->bit_buffer >> info->bits_in_buffer) &
                               ((uint64_t{1} << n) - 1));
}

// The table's entry for the next kHuffmanLookupBits bits, none of them consumed.
inline const ljpeg_huffman_lookup& ljpeg_lookup_entry(DecompressInfo* info,
                                                      const ljpeg_huffman_table& table) {
  if (info->bits_in_buffer < kHuffmanLookupBits) {
    ljpeg_fill_bit_buffer(info, kHuffmanLookupBits);
  }
  const uint64_t prefix = (info->bit_buffer >> (info->bits_in_buffer - kHuffmanLookupBits)) &
                          ((uint64_t{1} << kHuffmanLookupBits) - 1);
  return table.lookup[prefix];
}

// A code longer than the look-ahead: its symbol, or -1 when no code of the table, up to 16
// bits long, matches (the bits are consumed either way).
int ljpeg_decode_long_code(DecompressInfo* info, const ljpeg_huffman_table& table);

// The next symbol of `table`, or -1 for bits that form none of its codes.
inline int ljpeg_decode_symbol(DecompressInfo* info, const ljpeg_huffman_table& table) {
  const ljpeg_huffman_lookup& entry = ljpeg_lookup_entry(info, table);
  if (entry.code_length == 0) return ljpeg_decode_long_code(info, table);
  info->bits_in_buffer -= entry.code_length;
  return entry.symbol;
}

// One Huffman-coded difference of a lossless scan. Category 16 is 32768 (after 16 ignored
// bits in old DNG files); a code the table lacks reads as 0, and a category above 16 is an
// error.
inline int32_t ljpeg_decode_difference(DecompressInfo* info, const ljpeg_huffman_table& table) {
  const ljpeg_huffman_lookup& entry = ljpeg_lookup_entry(info, table);
  if (entry.total_length != 0) {
    info->bits_in_buffer -= entry.total_length;
    return entry.difference;
  }
  int s;
  if (entry.code_length != 0) {
    info->bits_in_buffer -= entry.code_length;
    s = entry.symbol;
  } else {
    s = ljpeg_decode_long_code(info, table);
    if (s < 0) return 0;
  }
  if (s == 0) return 0;
  if (s == 16) {
    if (info->ssss16_extra_bits) ljpeg_take_bits(info, 16);
    return 32768;
  }
  if (s > 16) {
    info->status = -1;  // no such category
    return 0;
  }
  return ljpeg_extend_difference(static_cast<int32_t>(ljpeg_take_bits(info, s)), s);
}
