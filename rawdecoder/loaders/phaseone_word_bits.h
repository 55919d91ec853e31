#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/byte_order.h"

// The bit stream of the Phase One C encoding: 32-bit words in the file's byte order, each taken
// most significant bit first, a word fetched only when the bits held run short. Words past the
// data read as zero and count as an overrun, so a cut file is told from a decoded one.
class PhaseOneWordBits {
 public:
  PhaseOneWordBits(std::span<const uint8_t> data, int16_t order) : data_(data), order_(order) {}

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
  bool overrun() const { return overrun_; }

 private:
  static constexpr int kWordBits = 32;

  uint32_t next_word() {
    uint8_t bytes[4] = {};
    for (uint64_t i = 0; i < 4; ++i) {
      if (next_ + i < data_.size()) {
        bytes[i] = data_[next_ + i];
      } else {
        overrun_ = true;
      }
    }
    next_ += 4;
    return load_u32(bytes, order_);
  }

  std::span<const uint8_t> data_;
  int16_t order_;
  uint64_t next_ = 0;
  uint64_t held_bits_ = 0;
  int held_ = 0;
  bool overrun_ = false;
};
