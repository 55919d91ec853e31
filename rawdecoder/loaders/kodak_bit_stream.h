#pragma once

#include <cstdint>
#include <span>

// Kodak's bit streams, most significant bit first, optionally with the JPEG-style marker
// skip (0xFF is data, the byte after it is dropped unseen). Bits beyond the span read as zero
// and taking any of them is remembered, so a loader can fail a truncated stream.
class KodakBitStream {
 public:
  enum class AfterFf { kKept, kSkipped };

  KodakBitStream(std::span<const uint8_t> bytes, AfterFf after_ff)
      : bytes_(bytes), skip_after_ff_(after_ff == AfterFf::kSkipped) {}

  // The next n bits, 1 to 24.
  uint32_t read(int n) {
    while (held_ < n) {
      accumulator_ = accumulator_ << 8 | next_byte();
      held_ += 8;
    }
    held_ -= n;
    return static_cast<uint32_t>(accumulator_ >> held_) & ((uint32_t{1} << n) - 1);
  }

  bool past_end() const { return past_end_; }

 private:
  uint32_t next_byte() {
    if (next_ >= bytes_.size()) {
      past_end_ = true;
      return 0;
    }
    const uint8_t byte = bytes_[next_++];
    if (skip_after_ff_ && byte == 0xFF) ++next_;
    return byte;
  }

  std::span<const uint8_t> bytes_;
  bool skip_after_ff_;
  uint64_t next_ = 0;
  uint64_t accumulator_ = 0;
  int held_ = 0;
  bool past_end_ = false;
};
