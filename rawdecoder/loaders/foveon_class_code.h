#pragma once

#include <array>
#include <cstdint>
#include <span>

// The difference-class code of the TRUE-engine planes and of the Huffman-coded camera-metadata
// block: thirteen classes (0 to 12), each a code of up to 8 bits followed by as many difference
// bits as its number.

inline constexpr int kFoveonClasses = 13;
inline constexpr size_t kFoveonClassTableBytes = 2 * kFoveonClasses;

// Reads a byte span most significant bit first and remembers whether it was asked for bits past
// the end (those read as zero).
class FoveonBits {
 public:
  explicit FoveonBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t bit() {
    const uint64_t byte = position_ >> 3;
    const uint32_t value =
        byte < bytes_.size() ? (bytes_[byte] >> (7 - (position_ & 7))) & 1u : 0u;
    ++position_;
    return value;
  }
  uint32_t take(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  bool overrun() const { return position_ > uint64_t{bytes_.size()} * 8; }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;
};

// The decode tree of one class table.
class FoveonClassTree {
 public:
  // From the table as files store it: per class its code length, then its code left-aligned in
  // a byte; a class of length 0 names the root. False when a length exceeds the byte or no
  // class has a code of at least one bit (a tree that reads no bits cannot bound a stream).
  bool build(std::span<const uint8_t, kFoveonClassTableBytes> table);

  // The class of the next code; -1 when the bits leave the tree (no class has that code).
  int decode(FoveonBits& bits) const;

 private:
  static constexpr int kMaxCodeBits = 8;
  struct Node {
    int16_t branch[2] = {0, 0};  // 0: none (the root is never a branch)
    int8_t leaf = 0;
  };
  std::array<Node, kFoveonClasses * kMaxCodeBits + 1> nodes_{};
  int used_ = 1;
};

// The signed difference of class n from its n difference bits.
inline int32_t foveon_class_difference(FoveonBits& bits, int n) {
  if (n <= 0) return 0;
  const auto e = static_cast<int32_t>(bits.take(n));
  return e >= (1 << (n - 1)) ? e : e - ((1 << n) - 1);
}
