#pragma once

#include <cstdint>
#include <span>

#include "platform/codec/byte_order.h"

// Samples of a Fuji frame in the file's bytes, already checked to hold every one of them.

// 16-bit rows of `row_samples` samples; big-endian when `order` is "MM", else little-endian.
struct SampleRows {
  std::span<const uint8_t> bytes;
  uint64_t row_samples;
  int16_t order;

  uint16_t at(uint64_t row, uint64_t k) const {
    const uint8_t* b = bytes.data() + 2 * (row * row_samples + k);
    return order == kByteOrderMotorola ? static_cast<uint16_t>(b[0] << 8 | b[1])
                                       : static_cast<uint16_t>(b[0] | b[1] << 8);
  }
};

// A stream of 12-bit samples, two in every 3 bytes b0, b1, b2: V = b0 | b1 << 8 | b2 << 16,
// the even sample V & 0xFFF, the odd one V >> 12. Rows run on without padding.
struct Packed12Frame {
  std::span<const uint8_t> bytes;

  // Bytes that `samples` samples take.
  static uint64_t bytes_for(uint64_t samples) { return (samples + 1) / 2 * 3; }

  uint16_t at(uint64_t index) const {
    const uint8_t* b = bytes.data() + index / 2 * 3;
    const uint32_t v = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
    return static_cast<uint16_t>(index % 2 == 0 ? v & 0xFFF : v >> 12);
  }
};
