#include "rawdecoder/loaders/huffman_tree.h"

#include <cstring>

bool reset_decode_pool(_QVImageInfo* info) {
  if (info->first_decode) {
    std::memset(info->first_decode, 0, kDecodeNodePoolSize * sizeof(_DCRawDecode));
  } else {
    HeapArray<_DCRawDecode> pool = heap_array_zeroed<_DCRawDecode>(kDecodeNodePoolSize);
    if (!pool) return false;
    info->first_decode = pool.release();
  }
  info->free_decode = info->first_decode;
  return true;
}

namespace {

uint8_t table_byte(std::span<const uint8_t> table, uint64_t index) {
  return index < table.size() ? table[index] : 0;
}

// One node and, below it, the subtree for the codes still to place. False when a node could
// not be taken.
bool build_subtree(std::span<const uint8_t> table, int depth, _QVImageInfo* info) {
  if (info->error_code != 0 || !info->first_decode ||
      info->free_decode >= info->first_decode + kDecodeNodePoolSize) {
    info->error_code = kStatusDecodePoolExhausted;
    return false;
  }
  _DCRawDecode* node = info->free_decode++;
  int lengths = 0;
  int64_t codes = 0;
  while (codes <= info->leaf && lengths < 16) codes += table_byte(table, lengths++);
  if (codes <= info->leaf) return true;  // no symbol left for this node
  if (depth < lengths) {
    for (_DCRawDecode*& branch : node->branch) {
      _DCRawDecode* child = info->free_decode;
      if (!build_subtree(table, depth + 1, info)) return false;
      branch = child;
    }
  } else {
    node->leaf = table_byte(table, 16 + uint64_t(info->leaf));
    ++info->leaf;
  }
  return true;
}

}  // namespace

int64_t make_decode_tree(std::span<const uint8_t> table, _QVImageInfo* info) {
  info->leaf = 0;
  if (!build_subtree(table, 0, info)) return -1;
  return 16 + int64_t{info->leaf};
}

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
