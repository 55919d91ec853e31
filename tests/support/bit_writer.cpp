/*
 * Gathers bits one at a time in a pending byte and stores it once eight have arrived. Padding
 * takes the same route through put(), so it counts towards bit_count() and a padded 0xFF is
 * stuffed as well.
 */
#include "tests/support/bit_writer.h"

#include <stdexcept>

namespace test_support {

BitWriter::BitWriter(BitOrder order, bool stuff_after_ff)
    : order_(order), stuff_after_ff_(stuff_after_ff) {}

void BitWriter::put(uint32_t value, int count) {
  // At 32 the largest shift is 31; a larger count would shift by the full width of the type, which
  // is undefined.
  if (count < 0 || count > 32) throw std::invalid_argument("BitWriter::put: count must be 0 to 32");
  for (int i = 0; i < count; ++i) {
    // Writing 6 in 3 bits from empty gives 0xC0 with msb_first and 0x06 with lsb_first.
    const int shift = order_ == BitOrder::msb_first ? count - 1 - i : i;
    const uint32_t bit = (value >> shift) & 1u;
    if (order_ == BitOrder::msb_first) {
      pending_ |= bit << (7 - pending_bits_);
    } else {
      pending_ |= bit << pending_bits_;
    }
    ++bit_count_;
    if (++pending_bits_ == 8) emit_byte(static_cast<uint8_t>(pending_));
  }
}

void BitWriter::pad_to_byte(bool with_ones) {
  // The outer remainder turns 8 into 0, so an aligned stream gets no extra byte.
  const int missing = (8 - pending_bits_) % 8;
  put(with_ones ? 0xFFu : 0u, missing);
}

std::vector<uint8_t> BitWriter::take(bool pad_with_ones) {
  pad_to_byte(pad_with_ones);
  std::vector<uint8_t> out;
  out.swap(bytes_);
  bit_count_ = 0;
  return out;
}

void BitWriter::emit_byte(uint8_t byte) {
  bytes_.push_back(byte);
  if (stuff_after_ff_ && byte == 0xFF) bytes_.push_back(0x00);
  pending_ = 0;
  pending_bits_ = 0;
}

}  // namespace test_support
