/*
 * XORs bytes with a running stream seeded from two lookup tables.
 */
#include "rawdecoder/makernotes/nikon_keystream.h"

namespace {

constexpr uint8_t kTables[512] = {
#include "nikon_keystream_table.inc"
};
constexpr uint32_t kKeyTableStart = 256;
constexpr uint8_t kFirstStep = 96;

}  // namespace

std::span<const uint8_t, 512> nikon_keystream_tables() { return std::span(kTables); }

void apply_nikon_keystream(std::span<uint8_t> bytes, uint32_t serial, uint8_t key) {
  const uint8_t ci = kTables[serial & 0xFF];
  uint8_t cj = kTables[kKeyTableStart + key];
  uint8_t ck = kFirstStep;
  for (uint8_t& byte : bytes) {
    // The multiplier starts at 96 and grows by one per byte; sums wrap modulo 256, which the
    // stream depends on.
    cj = static_cast<uint8_t>(cj + ci * ck++);
    byte ^= cj;
  }
}
