#pragma once

#include <cstdint>
#include <span>

// Reads a byte span most significant bit first, taking its data bytes from a feed: plain bytes,
// or JPEG entropy-coded data with its stuffing. Bits beyond the data read as zero, and taking any
// of them is remembered (past_end). All state is in the value, so a decoder keeps one per stream
// on its own stack.
template <class ByteFeed>
class MsbBitReader {
 public:
  explicit MsbBitReader(std::span<const uint8_t> bytes) : feed_(bytes) {}

  // The next n bits (1 to 32) without consuming them; other counts give 0.
  uint32_t peek(int n) {
    if (n <= 0 || n > kMaxBits) return 0;
    if (held_ < n) fill();
    return static_cast<uint32_t>((accumulator_ >> (held_ - n)) & ((uint64_t{1} << n) - 1));
  }

  // The next n bits (1 to 32), consumed; other counts give 0 and consume nothing.
  uint32_t read(int n) {
    const uint32_t value = peek(n);
    if (n <= 0 || n > kMaxBits) return 0;
    held_ -= n;
    if (held_ < padding_) {
      past_end_ = true;
      padding_ = held_;
    }
    return value;
  }

  // True once a read took bits the data do not hold.
  bool past_end() const { return past_end_; }

 protected:
  // Forgets every bit held and restarts the feed at `at`.
  void reset_at(uint64_t at) {
    accumulator_ = 0;
    held_ = padding_ = 0;
    past_end_ = false;
    feed_.reset_at(at);
  }

  // Position of the first byte none of whose bits were taken.
  uint64_t first_unread_byte() const {
    const int padding_bytes = (padding_ + 7) / 8;
    const int real_bytes = held_ > padding_ ? held_ / 8 - padding_bytes : 0;
    return feed_.position_before(padding_bytes, real_bytes);
  }

  ByteFeed feed_;

 private:
  static constexpr int kMaxBits = 32;

  // Tops the accumulator up to 57..64 bits; past the data the feed gives zero bytes.
  void fill() {
    while (held_ <= 56) {
      uint8_t byte = 0;
      const bool real = feed_.next(byte);
      accumulator_ = accumulator_ << 8 | byte;
      held_ += 8;
      if (!real) padding_ += 8;
    }
  }

  uint64_t accumulator_ = 0;
  int held_ = 0;
  int padding_ = 0;  // zero bits made up past the data, at the low end of the accumulator
  bool past_end_ = false;
};

// Every byte of the span is data.
class PlainByteFeed {
 public:
  explicit PlainByteFeed(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next data byte; false (and 0) past the end.
  bool next(uint8_t& byte) {
    if (next_ >= bytes_.size()) {
      byte = 0;
      return false;
    }
    byte = bytes_[next_++];
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
};

using BitReader = MsbBitReader<PlainByteFeed>;
