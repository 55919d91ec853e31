/*
 * Grows Huffman trees depth first in one shared node pool. build starts a tree at the next free
 * node, and build_subtree hands symbols to leaves in table order, with `placed` counting those
 * given out so far.
 */
#include "platform/codec/decode_tree.h"

namespace {

constexpr int kCodeLengths = 16;

uint8_t table_byte(std::span<const uint8_t> table, uint64_t index) {
  return index < table.size() ? table[index] : 0;
}

}  // namespace

bool DecodeTreePool::build_subtree(std::span<const uint8_t> table, int depth, int32_t* placed) {
  if (exhausted_ || nodes_.size() >= kNodes) {
    exhausted_ = true;
    return false;
  }
  const uint32_t node = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  // Sums the counts until they pass `placed`, which gives the next symbol's code length. With
  // counts 0, 2, 1, symbol 0 gets length 2 and symbol 2 gets length 3.
  int lengths = 0;
  int64_t codes = 0;
  while (codes <= *placed && lengths < kCodeLengths) codes += table_byte(table, lengths++);
  if (codes <= *placed) return true;  // no symbol left for this node
  if (depth < lengths) {
    for (int bit = 0; bit < 2; ++bit) {
      const uint32_t child = static_cast<uint32_t>(nodes_.size());
      if (!build_subtree(table, depth + 1, placed)) return false;
      // Indexed afresh, as the recursion may have moved the vector's storage.
      nodes_[node].branch[bit] = child;
    }
  } else {
    nodes_[node].leaf = table_byte(table, kCodeLengths + uint64_t(*placed));
    ++*placed;
  }
  return true;
}

int64_t DecodeTreePool::build(std::span<const uint8_t> table, Root* root) {
  const uint32_t first = static_cast<uint32_t>(nodes_.size());
  int32_t placed = 0;
  const bool built = build_subtree(table, 0, &placed);
  // A tree whose root could not be taken keeps the earlier root; a partly built one stays
  // walkable.
  if (first < nodes_.size()) *root = first;
  return built ? kCodeLengths + int64_t{placed} : -1;
}
