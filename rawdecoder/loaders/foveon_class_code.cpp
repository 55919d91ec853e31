#include "rawdecoder/loaders/foveon_class_code.h"

bool FoveonClassTree::build(std::span<const uint8_t, kFoveonClassTableBytes> table) {
  nodes_ = {};
  used_ = 1;
  for (int n = 0; n < kFoveonClasses; ++n) {
    const int length = table[2 * n];
    const uint32_t code = table[2 * n + 1];
    if (length > kMaxCodeBits) return false;
    int node = 0;
    for (int i = 0; i < length; ++i) {
      const int bit = (code >> (kMaxCodeBits - 1 - i)) & 1;
      int16_t& branch = nodes_[size_t(node)].branch[bit];
      if (branch == 0) branch = static_cast<int16_t>(used_++);
      node = branch;
    }
    nodes_[size_t(node)].leaf = static_cast<int8_t>(n);
  }
  return nodes_[0].branch[0] != 0 || nodes_[0].branch[1] != 0;
}

int FoveonClassTree::decode(FoveonBits& bits) const {
  int node = 0;
  while (nodes_[size_t(node)].branch[0] != 0 || nodes_[size_t(node)].branch[1] != 0) {
    node = nodes_[size_t(node)].branch[bits.bit()];
    if (node == 0) return -1;
  }
  return nodes_[size_t(node)].leaf;
}
