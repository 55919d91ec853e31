#pragma once

#include <cstdint>
#include <span>

#include "rawdecoder/image_info.h"
#include "rawdecoder/record_heap.h"

// Huffman codes given as a DHT-style table: 16 counts (codes of length 1 to 16) followed by
// the symbols in code order. They are decoded either by walking a tree built in the record's
// pool of kDecodeNodePoolSize nodes, or through a flat table indexed by the next bits.

// Makes the record's node pool ready for a new set of trees: allocates it zero-filled on first
// use (the record owns it), clears it otherwise, and points free_decode at its first node.
// False when it cannot be allocated.
bool reset_decode_pool(_QVImageInfo* info);

// Builds one canonical tree (shorter codes first, 0-branches before 1-branches) from the node
// at free_decode, taking further nodes upwards. Returns the bytes of `table` used (16 + the
// symbols placed). When the pool runs out, or error_code was already set, error_code becomes
// kStatusDecodePoolExhausted and the result is -1; nodes are linked only once taken, so the
// part built stays walkable. Symbols past the end of `table` read as 0.
int64_t make_decode_tree(std::span<const uint8_t> table, _QVImageInfo* info);

// A flat decoding table: entry 0 holds the longest code length m, entry 1 + i for every m-bit
// value i holds (code length << 8) | symbol of the code that prefixes i. Null when it cannot be
// allocated.
HeapArray<uint16_t> make_huffman_table(std::span<const uint8_t> table);
