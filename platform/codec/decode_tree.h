#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Canonical Huffman codes given as a DHT-style table (16 counts of the codes of length 1 to 16,
// then the symbols in code order) held as binary trees and decoded one bit at a time. The trees
// of one stream share a pool of kNodes nodes, so a hostile table cannot grow it without bound.
class DecodeTreePool {
 public:
  static constexpr uint32_t kNodes = 2048;
  using Root = uint32_t;
  // The root of a tree never built: the pool's first node (a leaf of 0 while the pool is empty).
  static constexpr Root kFirstNode = 0;

  // Builds one tree (shorter codes first, 0-branches before 1-branches) from the next free node
  // and stores its root. Returns the bytes of `table` used (16 + the symbols placed), or -1 once
  // the pool has run out, for this and every later tree; nodes are linked only once taken, so
  // the part built stays walkable. Symbols past the end of `table` read as 0.
  int64_t build(std::span<const uint8_t> table, Root* root);

  bool exhausted() const { return exhausted_; }
  uint64_t nodes_used() const { return nodes_.size(); }

  // A tree that is a bare leaf codes every symbol in no bits at all.
  bool has_codes(Root root) const { return root < nodes_.size() && nodes_[root].branch[0] != 0; }

  // Follows one bit of `bits` (anything with read(1)) per level to a leaf and returns its
  // symbol; a half-built inner node (second branch missing) ends the walk.
  template <class Bits>
  int32_t walk(Root root, Bits& bits) const {
    if (root >= nodes_.size()) return 0;
    const Node* node = &nodes_[root];
    while (node->branch[0] != 0) {
      const uint32_t next = node->branch[bits.read(1)];
      if (next == 0) break;
      node = &nodes_[next];
    }
    return node->leaf;
  }

 private:
  // Branches hold node indices; 0 (the first root, never a child) means none.
  struct Node {
    uint32_t branch[2] = {0, 0};
    int32_t leaf = 0;
  };

  bool build_subtree(std::span<const uint8_t> table, int depth, int32_t* placed);

  std::vector<Node> nodes_;
  bool exhausted_ = false;
};
