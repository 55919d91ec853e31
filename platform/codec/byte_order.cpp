/*
 * Builds integers byte by byte, so the input needs no alignment and the host's own byte order
 * plays no part. Any order but Intel reads as big-endian.
 */
#include "platform/codec/byte_order.h"

uint16_t load_u16(const uint8_t* b, int16_t order) {
  if (is_little_endian_order(order)) return static_cast<uint16_t>(b[0] | b[1] << 8);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t load_u32(const uint8_t* b, int16_t order) {
  if (is_little_endian_order(order)) {
    // Each byte is widened before its shift, as a promoted int could not hold 0x80 << 24.
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

uint64_t load_u64(const uint8_t* b, int16_t order) {
  uint64_t first = load_u32(b, order), second = load_u32(b + 4, order);
  return is_little_endian_order(order) ? (second << 32 | first) : (first << 32 | second);
}
