// DHT-style code tables for the Huffman decoders' tests: 16 counts (codes of length 1 to 16),
// then the symbols in code order.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<uint8_t> code_table(std::vector<uint8_t> counts,
                                       const std::vector<uint8_t>& symbols) {
  counts.resize(16, 0);
  counts.insert(counts.end(), symbols.begin(), symbols.end());
  return counts;
}

// Over 2000 codes of lengths 9 to 16: more tree nodes than a stream's pool holds.
inline std::vector<uint8_t> oversized_code_table() {
  std::vector<uint8_t> counts(16, 0);
  for (int length = 9; length <= 16; ++length) counts[length - 1] = 255;
  return code_table(counts, std::vector<uint8_t>(8 * 255, 1));
}

}  // namespace test_support
