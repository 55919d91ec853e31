#pragma once

#include <cstdint>
#include <span>

// Reads a byte span most significant bit first. All state is in the value, so a decoder keeps
// one per stream on its own stack. Bytes past the end of the span read as zero.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next n bits (1 to 32) without consuming them; other counts give 0.
  uint32_t peek(int n) {
    if (n <= 0 || n > kMaxBits) return 0;
    if (held_ < n) fill();
    return static_cast<uint32_t>((accumulator_ >> (held_ - n)) & ((uint64_t{1} << n) - 1));
  }

  // The next n bits (1 to 32), consumed; other counts give 0 and consume nothing.
  uint32_t read(int n) {
    const uint32_t value = peek(n);
    if (n > 0 && n <= kMaxBits) held_ -= n;
    return value;
  }

 private:
  static constexpr int kMaxBits = 32;

  // Tops the accumulator up to 57..64 bits.
  void fill() {
    while (held_ <= 56) {
      const uint8_t byte = next_ < bytes_.size() ? bytes_[next_] : 0;
      ++next_;
      accumulator_ = accumulator_ << 8 | byte;
      held_ += 8;
    }
  }

  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
  uint64_t accumulator_ = 0;
  int held_ = 0;
};
