#pragma once

#include <array>
#include <cstdint>
#include <span>

// Sony's key stream, which scrambles the private block of ARW files and the header and rows of
// SRF files: seeded from a 32-bit key, then each word the XOR of the words 127 and 63 before it.
class SonyKeystream {
 public:
  explicit SonyKeystream(uint32_t key);

  // The next word of the stream; the first after seeding is word 127.
  uint32_t next();

  // XORs each complete big-endian 32-bit word of `bytes` with the next word of the stream;
  // the bytes after the last complete word stay as they are. Scrambling is the same operation.
  void descramble(std::span<uint8_t> bytes);

 private:
  static constexpr uint32_t kWords = 128;
  std::array<uint32_t, kWords> pad_{};
  uint32_t position_ = kWords - 1;
};
