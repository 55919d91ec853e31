#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

enum class BitOrder {
  msb_first,  // the first bit written is bit 7 of the first byte
  lsb_first,  // the first bit written is bit 0 of the first byte
};

// Packs bit fields into bytes, the way the raw formats' bit readers take them apart.
class BitWriter {
 public:
  explicit BitWriter(BitOrder order = BitOrder::msb_first, bool stuff_after_ff = false);

  // Writes the low `count` bits of `value` (count 0 to 32). Most significant bit first for
  // msb_first streams, least significant first for lsb_first streams.
  void put(uint32_t value, int count);

  // Completes a partial byte with one or zero bits.
  void pad_to_byte(bool with_ones);

  // Pads with the given bits, hands the bytes over and starts afresh.
  std::vector<uint8_t> take(bool pad_with_ones = false);

  uint64_t bit_count() const { return bit_count_; }

 private:
  void emit_byte(uint8_t byte);

  BitOrder order_;
  bool stuff_after_ff_;  // JPEG entropy data: every 0xFF byte is followed by 0x00
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;
  int pending_bits_ = 0;
  uint64_t bit_count_ = 0;
};

}  // namespace test_support
