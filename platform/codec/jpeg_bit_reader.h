#pragma once

#include <cstdint>
#include <span>

// Reads JPEG entropy-coded data from a byte span most significant bit first. A 0x00 after 0xFF
// is dropped (the 0xFF is data); 0xFF followed by anything else is a marker, where the data end
// until restart() steps over the next restart marker. Bits beyond the data read as zero, and
// taking any of them is remembered (past_end). All state is in the value.
class JpegBitReader {
 public:
  explicit JpegBitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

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

  // True once a read took bits the data do not hold (beyond a marker or the span's end).
  bool past_end() const { return past_end_; }

  // Gives back the whole bytes read ahead (the partly used byte ends the interval), then moves
  // to just after the next marker 0xFFD0..0xFFDF with the reader empty. False, with the reader
  // at the end, when the data end first.
  bool restart() {
    uint64_t at = first_unread_byte();
    accumulator_ = 0;
    held_ = padding_ = 0;
    wide_ = 0;
    at_marker_ = past_end_ = false;
    uint32_t mark = 0;
    while (at < bytes_.size()) {
      mark = (mark << 8 | bytes_[at++]) & 0xFFFF;
      if ((mark >> 4) == kRestartMarkerPrefix) {
        next_ = at;
        return true;
      }
    }
    next_ = at;
    return false;
  }

 private:
  static constexpr int kMaxBits = 32;
  static constexpr uint32_t kRestartMarkerPrefix = 0xFFD;

  // Tops the accumulator up to 57..64 bits; past the data it adds zero bytes.
  void fill() {
    while (held_ <= 56) {
      uint64_t taken = 0;  // input bytes behind the next data byte
      uint8_t byte = 0;
      if (!at_marker_ && next_ < bytes_.size()) {
        byte = bytes_[next_];
        const bool last = next_ + 1 >= bytes_.size();
        if (byte != 0xFF) {
          taken = 1;
        } else if (last || bytes_[next_ + 1] == 0x00) {
          taken = last ? 1 : 2;
        } else {
          at_marker_ = true;  // stays at the marker's 0xFF for restart() to find
          byte = 0;
        }
      }
      next_ += taken;
      accumulator_ = accumulator_ << 8 | byte;
      wide_ = wide_ << 1 | (taken == 2 ? 1u : 0u);
      held_ += 8;
      if (taken == 0) padding_ += 8;
    }
  }

  // Position of the first byte none of whose bits were taken.
  uint64_t first_unread_byte() const {
    const int padding_bytes = (padding_ + 7) / 8;
    const int real_bytes = held_ > padding_ ? held_ / 8 - padding_bytes : 0;
    uint64_t at = next_;
    for (int i = padding_bytes; i < padding_bytes + real_bytes; ++i) {
      at -= 1 + ((wide_ >> i) & 1);
    }
    return at;
  }

  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
  uint64_t accumulator_ = 0;
  uint64_t wide_ = 0;  // a bit per held byte, lowest for the last: 1 where it took two bytes
  int held_ = 0;
  int padding_ = 0;  // zero bits made up past the data, at the low end of the accumulator
  bool at_marker_ = false;
  bool past_end_ = false;
};
