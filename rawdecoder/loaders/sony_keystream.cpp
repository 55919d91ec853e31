#include "rawdecoder/loaders/sony_keystream.h"

#include "platform/codec/byte_order.h"

namespace {

constexpr uint32_t kMultiplier = 48828125;
constexpr uint32_t kSeedWords = 4;
constexpr uint32_t kLag = 65;  // with the next slot: words n-127 and n-63
constexpr uint32_t kWordBytes = 4;

}  // namespace

SonyKeystream::SonyKeystream(uint32_t key) {
  uint32_t x = key;
  for (uint32_t i = 0; i < kSeedWords; ++i) {
    x = x * kMultiplier + 1;
    pad_[i] = x;
  }
  pad_[3] = pad_[3] << 1 | (pad_[0] ^ pad_[2]) >> 31;
  for (uint32_t i = kSeedWords; i < kWords - 1; ++i) {
    pad_[i] = (pad_[i - 4] ^ pad_[i - 2]) << 1 | (pad_[i - 3] ^ pad_[i - 1]) >> 31;
  }
}

uint32_t SonyKeystream::next() {
  const uint32_t word = pad_[(position_ + 1) % kWords] ^ pad_[(position_ + kLag) % kWords];
  pad_[position_ % kWords] = word;
  ++position_;
  return word;
}

void SonyKeystream::descramble(std::span<uint8_t> bytes) {
  for (size_t at = 0; at + kWordBytes <= bytes.size(); at += kWordBytes) {
    const uint32_t word = load_u32(bytes.data() + at, kByteOrderMotorola) ^ next();
    for (uint32_t k = 0; k < kWordBytes; ++k) {
      bytes[at + k] = static_cast<uint8_t>(word >> (8 * (kWordBytes - 1 - k)));
    }
  }
}
