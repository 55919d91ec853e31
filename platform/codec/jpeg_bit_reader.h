#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/bit_reader.h"

// JPEG entropy-coded data: a 0x00 after 0xFF is dropped (the 0xFF is data); 0xFF followed by
// anything else is a marker, where the data end until restart() steps over the next restart
// marker.
class JpegStuffedByteFeed {
 public:
  explicit JpegStuffedByteFeed(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next data byte; false (and 0) at a marker or past the end.
  bool next(uint8_t& byte) {
    uint64_t taken = 0;  // input bytes behind the next data byte
    byte = 0;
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
    wide_ = wide_ << 1 | (taken == 2 ? 1u : 0u);
    return taken != 0;
  }

  void reset_at(uint64_t at) {
    next_ = at;
    wide_ = 0;
    at_marker_ = false;
  }

  // The input position before the last `real_bytes` data bytes handed out ahead of
  // `padding_bytes` made-up ones.
  uint64_t position_before(int padding_bytes, int real_bytes) const {
    uint64_t at = next_;
    for (int i = padding_bytes; i < padding_bytes + real_bytes; ++i) {
      at -= 1 + ((wide_ >> i) & 1);
    }
    return at;
  }

  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t next_ = 0;
  uint64_t wide_ = 0;  // a bit per byte handed out, lowest for the last: 1 where it took two
  bool at_marker_ = false;
};

class JpegBitReader : public MsbBitReader<JpegStuffedByteFeed> {
 public:
  using MsbBitReader::MsbBitReader;

  // Gives back the whole bytes read ahead (the partly used byte ends the interval), then moves
  // to just after the next marker 0xFFD0..0xFFDF with the reader empty. False, with the reader
  // at the end, when the data end first.
  bool restart() {
    const std::span<const uint8_t> bytes = feed_.bytes();
    uint64_t at = first_unread_byte();
    uint32_t mark = 0;
    while (at < bytes.size()) {
      mark = (mark << 8 | bytes[at++]) & 0xFFFF;
      if ((mark >> 4) == kRestartMarkerPrefix) {
        reset_at(at);
        return true;
      }
    }
    reset_at(at);
    return false;
  }

 private:
  static constexpr uint32_t kRestartMarkerPrefix = 0xFFD;
};
