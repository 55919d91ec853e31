#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/byte_order.h"

// Samsung's bit stream of 32-bit little-endian words, each taken most significant bit first
// (Phase One's C encoding takes its words in the file's byte order instead).
// Positions are byte offsets into the data; words past its end read as zero and count as an
// overrun, so a loader can tell a short file from a decoded one.
class SamsungWordBits {
 public:
  explicit SamsungWordBits(std::span<const uint8_t> data, int16_t order = kByteOrderIntel)
      : data_(data), order_(order) {}

  // The next n bits (0 to 32).
  uint32_t read(int n) {
    if (n <= 0 || n > kWordBits) return 0;
    if (held_ < n) {
      held_bits_ = held_bits_ << kWordBits | next_word();
      held_ += kWordBits;
    }
    held_ -= n;
    return static_cast<uint32_t>((held_bits_ >> held_) & ((uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    for (; n > kWordBits; n -= kWordBits) read(kWordBits);
    read(n);
  }
  // Drops the bits held; the next read starts with the next word.
  void reset() {
    held_bits_ = 0;
    held_ = 0;
  }
  uint64_t position() const { return next_; }
  void seek(uint64_t position) { next_ = position; }
  bool overrun() const { return next_ > data_.size(); }

 private:
  static constexpr int kWordBits = 32;

  uint32_t next_word() {
    uint8_t bytes[4] = {};
    for (uint64_t i = 0; i < 4; ++i) {
      if (next_ + i < data_.size()) bytes[i] = data_[next_ + i];
    }
    next_ += 4;
    return load_u32(bytes, order_);
  }

  std::span<const uint8_t> data_;
  int16_t order_;
  uint64_t next_ = 0;
  uint64_t held_bits_ = 0;
  int held_ = 0;
};
