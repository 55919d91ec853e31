#pragma once

#include <cstdint>
#include <span>

#include "rawdecoder/record/record_heap.h"

// A flat decoding table for Huffman codes given as a DHT-style table (16 counts of the codes of
// length 1 to 16, then the symbols in code order): entry 0 holds the longest code length m,
// entry 1 + i for every m-bit value i holds (code length << 8) | symbol of the code that
// prefixes i. Symbols past the end of `table` read as 0. Null when it cannot be allocated.
HeapArray<uint16_t> make_huffman_table(std::span<const uint8_t> table);
