#include "rawdecoder/loaders/vc5_codebook.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr Vc5Codeword kCodebook[] = {
#include "vc5_codebook17.inc"
};

// Codewords of up to kShortBits are found in one table look-up by the next kShortBits bits;
// longer ones through a second table per prefix, as deep as that prefix's longest codeword.
constexpr int kShortBits = 12;

struct LongTable {
  int depth = 0;  // bits after the prefix that index `entries`
  std::vector<Vc5Codeword> entries;
};

struct DecodeTables {
  std::array<Vc5Codeword, 1u << kShortBits> short_codes{};
  std::array<int16_t, 1u << kShortBits> long_table{};  // -1: none
  std::vector<LongTable> long_tables;

  DecodeTables() {
    long_table.fill(-1);
    for (const Vc5Codeword& word : kCodebook) {
      if (word.length <= kShortBits) {
        const uint32_t first = word.code << (kShortBits - word.length);
        const uint32_t count = 1u << (kShortBits - word.length);
        for (uint32_t i = 0; i < count; ++i) short_codes[first + i] = word;
        continue;
      }
      const uint32_t prefix = word.code >> (word.length - kShortBits);
      if (long_table[prefix] < 0) {
        long_table[prefix] = static_cast<int16_t>(long_tables.size());
        long_tables.emplace_back();
      }
      LongTable& table = long_tables[size_t(long_table[prefix])];
      table.depth = std::max(table.depth, word.length - kShortBits);
    }
    for (LongTable& table : long_tables) table.entries.resize(size_t{1} << table.depth);
    for (const Vc5Codeword& word : kCodebook) {
      if (word.length <= kShortBits) continue;
      const uint32_t prefix = word.code >> (word.length - kShortBits);
      LongTable& table = long_tables[size_t(long_table[prefix])];
      const int rest = word.length - kShortBits;
      const uint32_t low = word.code & ((1u << rest) - 1);
      const uint32_t first = low << (table.depth - rest);
      for (uint32_t i = 0; i < (1u << (table.depth - rest)); ++i) table.entries[first + i] = word;
    }
  }
};

const DecodeTables& decode_tables() {
  static const DecodeTables kTables;
  return kTables;
}

}  // namespace

std::span<const Vc5Codeword> vc5_codebook() { return kCodebook; }

Vc5Codeword vc5_find_codeword(uint32_t next) {
  const DecodeTables& tables = decode_tables();
  const uint32_t prefix = next >> (32 - kShortBits);
  const int16_t long_index = tables.long_table[prefix];
  if (long_index < 0) return tables.short_codes[prefix];
  const LongTable& table = tables.long_tables[size_t(long_index)];
  return table.entries[(next << kShortBits) >> (32 - table.depth)];
}
